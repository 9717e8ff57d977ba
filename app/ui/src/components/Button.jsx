import { Spinner } from './Spinner.jsx';
import './components.css';

// variant: primary, secondary (default), danger or ghost; size: sm or md (default). `icon` is an icon element
// shown before the text; while `busy` the button is disabled and a spinner stands in its place.
export function Button({ variant = 'secondary', size = 'md', icon, busy = false, disabled = false, class: extra,
  children, ...rest }) {
  return (
    <button
      type="button"
      class={['btn', `btn-${variant}`, `btn-${size}`, extra].filter(Boolean).join(' ')}
      disabled={disabled || busy}
      aria-busy={busy ? 'true' : undefined}
      {...rest}
    >
      {busy ? <Spinner size={14} /> : icon}
      {children}
    </button>
  );
}

// A 28 × 28 button that shows only its icon; the label is both its accessible name and its tooltip.
export function IconButton({ icon, label, class: extra, ...rest }) {
  return (
    <button type="button" class={['icon-btn', extra].filter(Boolean).join(' ')} aria-label={label} title={label}
      {...rest}>
      {icon}
    </button>
  );
}

// A shortcut name such as "Ctrl+N", shown inside a button.
export function Kbd({ children }) {
  return <kbd class="kbd">{children}</kbd>;
}
