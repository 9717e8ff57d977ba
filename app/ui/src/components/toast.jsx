import { createContext } from 'preact';
import { useContext, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'preact/hooks';
import { IconOctagonAlert, IconTriangleAlert, IconCheckCircle, IconInfo, IconCross } from '../icons.jsx';
import { texts } from '../texts.js';
import { createToastStore } from '../lib/toasts.js';
import './components.css';

const ToastContext = createContext(null);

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
  // A modal dialog stands in the browser's top layer, above any z-index. The list goes there too, after the
  // dialog, whenever it changes, so that a toast shown over an open dialog (a refused delete) is seen above it.
  useLayoutEffect(() => {
    const list = listRef.current;
    if (typeof list.showPopover !== 'function' || toasts.length === 0) return;
    if (list.matches(':popover-open')) list.hidePopover();
    list.showPopover();
  }, [toasts]);
  const toast = useMemo(
    () => ({
      error: (text) => store.show('error', text),
      warning: (text) => store.show('warning', text),
      success: (text) => store.show('success', text),
      info: (text) => store.show('info', text),
    }),
    [store],
  );
  return (
    <ToastContext.Provider value={toast}>
      {children}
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
    </ToastContext.Provider>
  );
}

// The functions error, warning, success and info, each showing a toast with the given text.
export function useToast() {
  const toast = useContext(ToastContext);
  if (!toast) throw new Error('useToast ต้องอยู่ใน ToastProvider');
  return toast;
}
