// The page's one channel to the program around it. In the window the web view offers a message handler that
// answers every message; under the browser tests a loopback server on 127.0.0.1 answers the same requests over
// HTTP and pushes events as server-sent events. Both answer with the envelope {ok, value} / {ok, error}.

export const EVENT_NAME = 'tolvane-event';

// The value of an envelope, or a rejection carrying its error unchanged (an AppError object or a text).
// Anything that is not an envelope rejects with null, which the UI shows as its general failure text.
export function unwrapEnvelope(envelope) {
  if (envelope !== null && typeof envelope === 'object') {
    if (envelope.ok === true) return envelope.value ?? null;
    if (envelope.ok === false) throw envelope.error;
  }
  throw null;
}

function failureText(error) {
  if (typeof error === 'string') return error;
  if (error !== null && typeof error === 'object' && typeof error.message === 'string') return error.message;
  return '';
}

// `win` is the page's window (or a stand-in with the same members in tests).
export function createBridge(win) {
  const handler = win.webkit?.messageHandlers?.tolvane;
  return handler ? windowBridge(win, handler) : loopbackBridge(win);
}

// Adds a listener for one event name on the window; gives the function that removes it.
function listenOn(win, name, callback) {
  const listener = (event) => {
    if (event.detail?.name === name) callback(event.detail.payload);
  };
  win.addEventListener(EVENT_NAME, listener);
  return () => win.removeEventListener(EVENT_NAME, listener);
}

function windowBridge(win, handler) {
  async function post(message) {
    let reply;
    try {
      reply = await handler.postMessage(message);
    } catch (error) {
      // The shell refused the message itself: its text is the error.
      throw failureText(error);
    }
    return unwrapEnvelope(reply);
  }
  return {
    command: (name, args) => post({ kind: 'cmd', name, args }),
    shell: (name, args) => post({ kind: 'shell', name, args }),
    // The shell dispatches its events on the window directly, so a subscription is in place at once.
    subscribe: async (name, callback) => listenOn(win, name, callback),
  };
}

function loopbackBridge(win) {
  const token = new URLSearchParams(win.location?.search ?? '').get('token') ?? '';
  const query = `?token=${encodeURIComponent(token)}`;

  async function post(path, args) {
    let response;
    try {
      response = await win.fetch(path + query, {
        method: 'POST',
        headers: { 'Content-Type': 'application/json' },
        body: JSON.stringify(args ?? {}),
      });
    } catch (error) {
      throw failureText(error);
    }
    // The server answers every request it accepts with status 200; any other status is a refusal of the
    // transport itself (a wrong token or content type).
    if (response.status !== 200) throw `HTTP ${response.status}`;
    let envelope;
    try {
      envelope = await response.json();
    } catch {
      throw null;
    }
    return unwrapEnvelope(envelope);
  }

  // One event stream for the page, opened by the first subscription. A subscription completes once the stream
  // is open, so that the server already counts the page among its listeners when a screen then loads its
  // lists. A stream that fails before it opens is dropped, and the next subscription tries again.
  let opened = null;
  function openStream() {
    if (opened) return opened;
    opened = new Promise((resolve, reject) => {
      const source = new win.EventSource('/events' + query);
      source.onmessage = (message) => {
        let detail;
        try {
          detail = JSON.parse(message.data);
        } catch {
          return;
        }
        if (detail !== null && typeof detail === 'object' && typeof detail.name === 'string') {
          win.dispatchEvent(new win.CustomEvent(EVENT_NAME, { detail }));
        }
      };
      let wasOpen = false;
      source.onopen = () => {
        wasOpen = true;
        resolve();
      };
      source.onerror = () => {
        if (wasOpen) return; // after a drop the browser reconnects by itself
        source.close();
        opened = null;
        reject(null);
      };
    });
    return opened;
  }

  return {
    command: (name, args) => post(`/cmd/${encodeURIComponent(name)}`, args),
    shell: (name, args) => post(`/shell/${encodeURIComponent(name)}`, args),
    subscribe: async (name, callback) => {
      await openStream();
      return listenOn(win, name, callback);
    },
  };
}
