// Stand-in loader until the application frame's Spinner takes this file's place.
import { IconLoader } from '../icons.jsx';
import { texts } from '../texts.js';

export function Spinner({ size = 16, label = texts.common.loading }) {
  return (
    <span role="img" aria-label={label} style={{ display: 'inline-flex' }}>
      <IconLoader size={size} />
    </span>
  );
}
