import { Button } from '../../components/Button.jsx';
import { IconInfo, IconOctagonAlert, IconShieldCheck, IconTriangleAlert } from '../../icons.jsx';
import { texts } from '../../texts.js';
import { activeFlag } from './reviewLogic.js';

// The look of a flag: a red flag open or confirmed, a yellow one open or settled by the reviewed mark, or info.
function flagLook(flag, reviewed) {
  if (flag.severity === 'red') {
    return flag.confirmed ? { tone: 'muted', Icon: IconShieldCheck } : { tone: 'red', Icon: IconOctagonAlert };
  }
  if (flag.severity === 'yellow') {
    return reviewed ? { tone: 'muted', Icon: IconTriangleAlert } : { tone: 'review', Icon: IconTriangleAlert };
  }
  return { tone: 'info', Icon: IconInfo };
}

// One flag of the current document; a red one carries its confirmation.
export function FlagItem({ flag, reviewed, busy, onFocus, onConfirm, onUnconfirm }) {
  const { tone, Icon } = flagLook(flag, reviewed);
  const severityText = texts.review.severity[flag.severity] ?? flag.severity;
  return (
    <div class={`flag-item flag-item--${tone}`} data-testid={`flag-${flag.code}`}
      data-open={activeFlag(flag) ? 'true' : 'false'}>
      <div class="flag-item__line">
        <Icon size={15} class="flag-item__icon" role="img" aria-label={severityText} aria-hidden={undefined} />
        <button type="button" class={flag.confirmed ? 'flag-item__message flag-item__message--confirmed' : 'flag-item__message'}
          onClick={() => onFocus?.()}>
          {flag.message}
        </button>
      </div>
      {flag.severity === 'red' && (
        <div class="flag-item__control">
          {flag.confirmed ? (
            <button type="button" class="flag-item__unconfirm" data-testid={`unconfirm-${flag.code}`}
              title={texts.review.unconfirm} disabled={busy} onClick={() => onUnconfirm?.()}>
              <IconShieldCheck size={13} />
              {texts.review.confirmed}
              {' · '}
              {texts.review.unconfirm}
            </button>
          ) : (
            <Button size="sm" data-testid={`confirm-${flag.code}`} icon={<IconShieldCheck size={14} />}
              disabled={busy} onClick={() => onConfirm?.()}>
              {texts.review.confirm}
            </Button>
          )}
        </div>
      )}
    </div>
  );
}
