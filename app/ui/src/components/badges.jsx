import {
  IconOctagonAlert,
  IconTriangleAlert,
  IconCheckCircle,
  IconMinusCircle,
  IconFileQuestion,
  IconFileX,
} from '../icons.jsx';
import { texts } from '../texts.js';
import './components.css';

// The one icon and colour set of each document status, wherever a status is shown.
export const statusLook = {
  red: { Icon: IconOctagonAlert, tone: 'red' },
  review: { Icon: IconTriangleAlert, tone: 'review' },
  ready: { Icon: IconCheckCircle, tone: 'ready' },
  not_exported: { Icon: IconMinusCircle, tone: 'muted' },
  unsupported: { Icon: IconFileQuestion, tone: 'muted' },
  error: { Icon: IconFileX, tone: 'error' },
};

// size: sm or md (default).
export function StatusBadge({ status, size = 'md' }) {
  const look = statusLook[status] ?? statusLook.error;
  return (
    <span class={`status-badge status-badge-${size} tone-${look.tone}`} title={texts.statusHint[status]}
      data-status={status}>
      <look.Icon size={size === 'sm' ? 12 : 14} />
      {texts.status[status] ?? status}
    </span>
  );
}

// tone: neutral (default), review, ready, red or info.
export function CountBadge({ tone = 'neutral', children, ...rest }) {
  return (
    <span class={`count-badge tone-${tone}`} {...rest}>
      {children}
    </span>
  );
}
