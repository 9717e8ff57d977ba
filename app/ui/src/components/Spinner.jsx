import { IconLoader } from '../icons.jsx';
import { texts } from '../texts.js';

// A rotating loader, announced as an image with its label.
export function Spinner({ size = 16, label = texts.common.loading, class: extraClass }) {
  return (
    <IconLoader
      size={size}
      class={extraClass ? `spinner ${extraClass}` : 'spinner'}
      role="img"
      aria-label={label}
      aria-hidden={undefined}
    />
  );
}
