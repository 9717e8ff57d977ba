// The shared components on their own: a modal, a confirmation, buttons, the status badges, toasts, useToast
// outside its provider and a screen's shortcut listener. The journey drives them through window.__components:
// openModal(), confirm({danger, busy}) (null closes it), toast (the four functions of useToast) and
// expireToasts() (what 5 s do to the toasts shown so far); it reads
// closes and confirmCloses (how often the modal's and the confirmation's onClose were called), keys (each key
// the shortcut listener was given) and confirmed (clicks on confirm-ok).
import { render, Component } from 'preact';
import { useState } from 'preact/hooks';
import { Button } from '../../src/components/Button.jsx';
import { ConfirmDialog, Modal } from '../../src/components/Modal.jsx';
import { StatusBadge } from '../../src/components/badges.jsx';
import { ToastProvider, useToast } from '../../src/components/toast.jsx';
import { IconPlus } from '../../src/icons.jsx';
import { toastLifetimeMs } from '../../src/lib/toasts.js';
import { useShortcuts } from '../../src/shortcuts.js';
import '../../src/style.css';

const statuses = ['red', 'review', 'ready', 'not_exported', 'unsupported', 'error'];
const record = (window.__components = { closes: 0, confirmCloses: 0, keys: [], confirmed: 0 });

// Toasts expire when the journey says, not when the clock does: timers of a toast's lifetime are held until
// expireToasts(); clearing one drops it as clearing a real timer would.
const heldExpiries = new Map();
const realSetTimeout = window.setTimeout.bind(window);
const realClearTimeout = window.clearTimeout.bind(window);
window.setTimeout = (callback, delay, ...args) => {
  if (delay !== toastLifetimeMs) return realSetTimeout(callback, delay, ...args);
  const id = realSetTimeout(() => {}, 0);
  heldExpiries.set(id, () => callback(...args));
  return id;
};
window.clearTimeout = (id) => {
  heldExpiries.delete(id);
  realClearTimeout(id);
};
record.expireToasts = () => {
  const due = [...heldExpiries.values()];
  heldExpiries.clear();
  due.forEach((expire) => expire());
};

function Shortcuts() {
  useShortcuts((event) => record.keys.push(event.key));
  return null;
}

function Toasts() {
  record.toast = useToast();
  return null;
}

function Page() {
  const [modalOpen, setModalOpen] = useState(false);
  const [confirm, setConfirm] = useState(null);
  record.openModal = () => setModalOpen(true);
  record.confirm = setConfirm;
  const closeModal = () => {
    record.closes += 1;
    setModalOpen(false);
  };
  return (
    <main style={{ padding: '1rem', display: 'flex', flexDirection: 'column', gap: '1rem', alignItems: 'flex-start' }}>
      <Shortcuts />
      <Toasts />
      <div style={{ display: 'flex', gap: '0.5rem' }}>
        <Button data-testid="plain" icon={<IconPlus size={16} />}>ปุ่ม</Button>
        <Button data-testid="busy" variant="primary" busy icon={<IconPlus size={16} />}>กำลังบันทึก</Button>
      </div>
      <div style={{ display: 'flex', gap: '0.5rem' }}>
        {statuses.map((status) => (
          <span key={status} data-testid={`badge-${status}`}>
            <StatusBadge status={status} />
          </span>
        ))}
      </div>
      <Modal open={modalOpen} onClose={closeModal} title="หน้าต่างทดสอบ" testid="demo-modal"
        footer={<Button data-testid="demo-footer">ตกลง</Button>}>
        <p data-testid="demo-body">เนื้อหาของหน้าต่าง</p>
        <button type="button" data-autofocus disabled>ปิดใช้</button>
        <input data-testid="demo-input" data-autofocus aria-label="ช่องทดสอบ" />
      </Modal>
      <ConfirmDialog open={confirm !== null} title="ยืนยัน" body="ลบรายการนี้?" confirmLabel="ลบ"
        danger={confirm?.danger} busy={confirm?.busy} onConfirm={() => (record.confirmed += 1)}
        onClose={() => {
          record.confirmCloses += 1;
          setConfirm(null);
        }} />
    </main>
  );
}

// Shows what a component below it threw while rendering.
class Caught extends Component {
  state = { error: null };
  componentDidCatch(error) {
    this.setState({ error: error.message });
  }
  render() {
    return this.state.error ? <p data-testid="caught">{this.state.error}</p> : this.props.children;
  }
}

function Lonely() {
  useToast();
  return <p>useToast</p>;
}

render(
  <>
    <ToastProvider>
      <Page />
    </ToastProvider>
    <Caught>
      <Lonely />
    </Caught>
  </>,
  document.getElementById('root'),
);
