import { IconOctagonAlert } from '../icons.jsx';
import { texts } from '../texts.js';
import { Button } from './Button.jsx';
import './components.css';

// A centred message where a list has nothing to show; `icon` is an icon element, `children` extra content.
export function EmptyState({ icon, title, body, action, children }) {
  return (
    <div class="empty-state">
      {icon && <div class="empty-state-icon">{icon}</div>}
      <div class="empty-state-title">{title}</div>
      {body && <div class="empty-state-body">{body}</div>}
      {children}
      {action && <div class="empty-state-action">{action}</div>}
    </div>
  );
}

// A failed load: the error text and a button that loads again.
export function LoadError({ text, onRetry }) {
  return (
    <EmptyState icon={<IconOctagonAlert />} title={text}
      action={<Button onClick={onRetry}>{texts.common.retry}</Button>} />
  );
}

// Pulsing placeholder rows while a list loads.
export function SkeletonRows({ rows = 5 }) {
  return (
    <div class="skeleton" aria-hidden="true">
      {Array.from({ length: rows }, (_, i) => (
        <div class="skeleton-row" key={i}>
          <span class="skeleton-bar" />
          <span class="skeleton-bar skeleton-bar-wide" />
          <span class="skeleton-bar" />
        </div>
      ))}
    </div>
  );
}

// The error under a form field; nothing when there is no error.
export function FieldError({ text, ...rest }) {
  if (!text) return null;
  return (
    <p class="field-error" role="alert" {...rest}>
      <IconOctagonAlert size={13} />
      <span>{text}</span>
    </p>
  );
}
