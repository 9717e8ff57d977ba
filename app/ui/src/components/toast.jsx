import { createContext } from 'preact';
import { createPortal } from 'preact/compat';
import { useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { IconOctagonAlert, IconTriangleAlert, IconCheckCircle, IconInfo, IconCross } from '../icons.jsx';
import { texts } from '../texts.js';
import { createToastStore } from '../lib/toasts.js';
import './components.css';

const ToastContext = createContext(null);
// Where open modal dialogs offer the toasts a place: add(element) and remove(element).
const ToastLayerContext = createContext(null);

const toastIcons = {
  error: IconOctagonAlert,
  warning: IconTriangleAlert,
  success: IconCheckCircle,
  info: IconInfo,
};

// Wraps the page: holds the toasts and their expiry timers, which stop when the provider goes away.
export function ToastProvider({ children }) {
  const [toasts, setToasts] = useState([]);
  const store = useMemo(() => createToastStore(setToasts), []);
  useEffect(() => () => store.dispose(), [store]);
  const listRef = useRef(null);
  // The places that open modal dialogs offer, the newest last. A modal dialog makes everything outside it
  // inert: a toast outside would be seen but not reached, and a click on its close button would land on the
  // dialog's backdrop. So while a dialog is open the list stands inside the newest one.
  const [layers, setLayers] = useState([]);
  const layer = layers.at(-1) ?? null;
  const layerPlaces = useMemo(
    () => ({
      add: (element) => setLayers((all) => [...all, element]),
      remove: (element) => setLayers((all) => all.filter((other) => other !== element)),
    }),
    [],
  );
  // A modal dialog stands in the browser's top layer, above any z-index. The list goes there too, after the
  // dialog, whenever it changes, so that a toast shown over an open dialog (a refused delete) is seen above it.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (typeof list.showPopover !== 'function' || toasts.length === 0) return;
    if (list.matches(':popover-open')) list.hidePopover();
    list.showPopover();
  }, [toasts, layer]);
  const toast = useMemo(
    () => ({
      error: (text) => store.show('error', text),
      warning: (text) => store.show('warning', text),
      success: (text) => store.show('success', text),
      info: (text) => store.show('info', text),
    }),
    [store],
  );
  const list = (
    <div class="toasts" popover="manual" ref={listRef}>
      {toasts.map(({ id, kind, text }) => {
        const Icon = toastIcons[kind];
        return (
          <div key={id} class={`toast toast-${kind}`} data-testid={`toast-${kind}`}
            role={kind === 'error' ? 'alert' : 'status'}>
            <Icon size={16} class="toast-icon" />
            <span class="toast-text">{text}</span>
            <button type="button" class="toast-close" aria-label={texts.common.closeToast}
              title={texts.common.closeToast} onClick={() => store.close(id)}>
              <IconCross size={14} />
            </button>
          </div>
        );
      })}
    </div>
  );
  return (
    <ToastContext.Provider value={toast}>
      <ToastLayerContext.Provider value={layerPlaces}>
        {children}
        {layer ? createPortal(list, layer) : list}
      </ToastLayerContext.Provider>
    </ToastContext.Provider>
  );
}

// For a modal dialog: the ref of an empty element inside it that takes the toasts while the dialog is open.
// Call it after the effect that shows the dialog, so that the toasts are put in the top layer after it.
export function useToastLayer(open) {
  const places = useContext(ToastLayerContext);
  const ref = useRef(null);
  useEffect(() => {
    const element = ref.current;
    if (!open || !places || !element) return undefined;
    places.add(element);
    return () => places.remove(element);
  }, [open, places]);
  return ref;
}

// The functions error, warning, success and info, each showing a toast with the given text.
export function useToast() {
  const toast = useContext(ToastContext);
  if (!toast) throw new Error('useToast ต้องอยู่ใน ToastProvider');
  return toast;
}
