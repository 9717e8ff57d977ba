import { useLayoutEffect, useRef } from 'preact/hooks';
import { IconCross } from '../icons.jsx';
import { texts } from '../texts.js';
import { Button, IconButton } from './Button.jsx';
import './components.css';

// A native modal dialog that follows `open`. Esc and a click on the backdrop ask the owner to close it through
// `onClose`; the owner closes it by setting `open` to false. `width`: 28rem (confirmation), 32rem or 36rem.
export function Modal({ open, onClose, title, footer, width = '32rem', testid = 'modal', children }) {
  const dialogRef = useRef(null);
  const openRef = useRef(open);
  const onCloseRef = useRef(onClose);
  const pressedOnDialog = useRef(false);
  // Closes that the owner asked for whose close event has not come yet: the event comes later, as a task of
  // its own, and by then the owner may have opened the dialog again.
  const ownCloses = useRef(0);
  openRef.current = open;
  onCloseRef.current = onClose;

  // In the same commit as the content: an effect would run only after the next frame, and until then a dialog
  // whose content is already gone would still be open, swallowing the keys of the page behind it.
  useLayoutEffect(() => {
    const dialog = dialogRef.current;
    if (open) {
      if (!dialog.open) dialog.showModal();
      dialog.querySelector('[data-autofocus]:not(:disabled)')?.focus();
    } else if (dialog.open) {
      ownCloses.current += 1;
      dialog.close();
    }
  }, [open]);

  const requestClose = () => onCloseRef.current?.();

  // Esc: the dialog stays as `open` says until the owner answers. An Esc that the browser does not let the page
  // hold back closes the dialog at once; the close event below then tells the owner.
  const onCancel = (event) => {
    if (!event.cancelable) return;
    event.preventDefault();
    requestClose();
  };
  const onNativeClose = () => {
    if (ownCloses.current > 0) {
      ownCloses.current -= 1;
      return;
    }
    if (openRef.current) requestClose();
  };

  // The dialog element has no padding, so a press on the element itself is a press on the backdrop. A click counts
  // only when the press went down there too: a drag from inside the dialog out to the backdrop does not close it.
  const onMouseDown = (event) => {
    pressedOnDialog.current = event.target === dialogRef.current;
  };
  // Toasts are drawn above an open dialog but the dialog makes them inert, so a click on one lands on the dialog
  // as if on the backdrop: that click must not close the dialog and lose what the user typed in it. A click on a
  // toast's close button is handed to that button, which the page may still press though the user cannot.
  const onClick = (event) => {
    const toast = elementAt('.toast', event);
    if (toast) elementAt('.toast-close', event, toast)?.click();
    else if (event.target === dialogRef.current && pressedOnDialog.current) requestClose();
    pressedOnDialog.current = false;
  };

  const titleId = `${testid}-title`;
  return (
    <dialog ref={dialogRef} class="modal" style={{ width: `min(${width}, calc(100vw - 2rem))` }}
      data-testid={testid} aria-labelledby={titleId} onCancel={onCancel} onClose={onNativeClose}
      onMouseDown={onMouseDown} onClick={onClick}>
      {open && (
        <div class="modal-frame">
          <header class="modal-head">
            <h2 class="modal-title" id={titleId}>{title}</h2>
            <IconButton icon={<IconCross />} label={texts.common.close} onClick={requestClose} />
          </header>
          <div class="modal-body">{children}</div>
          {footer && <footer class="modal-foot">{footer}</footer>}
        </div>
      )}
    </dialog>
  );
}

// The first element matching `selector` within `root` whose box holds the click's point.
function elementAt(selector, event, root = document) {
  return [...root.querySelectorAll(selector)].find((element) => {
    const box = element.getBoundingClientRect();
    return event.clientX >= box.left && event.clientX <= box.right && event.clientY >= box.top && event.clientY <= box.bottom;
  });
}

// A short confirmation: cancel, and the confirm button `confirm-ok` (red when `danger`, disabled while `busy`).
export function ConfirmDialog({ open, title, body, confirmLabel, danger = false, busy = false, onConfirm, onClose }) {
  return (
    <Modal open={open} onClose={onClose} title={title} width="28rem" testid="confirm-dialog"
      footer={
        <>
          <Button onClick={onClose} data-autofocus>{texts.common.cancel}</Button>
          <Button variant={danger ? 'danger' : 'primary'} busy={busy} onClick={onConfirm} data-testid="confirm-ok">
            {confirmLabel}
          </Button>
        </>
      }>
      {body}
    </Modal>
  );
}
