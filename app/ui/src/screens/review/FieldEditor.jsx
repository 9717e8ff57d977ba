import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { IconButton } from '../../components/Button.jsx';
import { IconOctagonAlert, IconPencil, IconRotateBack, IconTriangleAlert } from '../../icons.jsx';
import { texts } from '../../texts.js';
import { createFieldCommit } from './fieldCommit.js';
import './review.css';

// Fields shown in the monospace font with wide spacing, and the amounts, right-aligned.
const MONO_FIELDS = new Set(['seller_tax_id', 'seller_branch', 'invoice_no', 'buyer_tax_id', 'buyer_branch']);
const AMOUNT_FIELDS = new Set(['base', 'vat', 'total']);

function inputClass(name, error) {
  return [
    'field-input',
    MONO_FIELDS.has(name) && 'field-input--mono',
    AMOUNT_FIELDS.has(name) && 'field-input--amount',
    error && 'field-input--invalid',
  ]
    .filter(Boolean)
    .join(' ');
}

function SeverityIcon({ severity }) {
  const label = texts.review.severity[severity];
  if (severity === 'red') {
    return <IconOctagonAlert size={13} class="field-severity field-severity--red" role="img" aria-label={label}
      aria-hidden={undefined} />;
  }
  if (severity === 'yellow') {
    return <IconTriangleAlert size={13} class="field-severity field-severity--yellow" role="img" aria-label={label}
      aria-hidden={undefined} />;
  }
  return null;
}

// The crop of the page where the field was read: loading (undefined), none (null) or the image.
function CropBlock({ name, label, crop }) {
  const testid = `field-${name}-crop`;
  if (crop === undefined) {
    return <div class="field-crop field-crop--loading" data-testid={testid} data-state="loading" role="img"
      aria-label={texts.review.cropLoading} />;
  }
  if (crop === null) {
    return (
      <div class="field-crop field-crop--none" data-testid={testid} data-state="none">
        {texts.review.cropNone}
      </div>
    );
  }
  return (
    <div class="field-crop field-crop--ready" data-testid={testid} data-state="ready">
      <span class="visually-hidden">{texts.review.cropTitle}</span>
      <img src={crop} alt={`${texts.review.cropTitle}: ${label}`} draggable={false} />
    </div>
  );
}

// One field of the document: its label and flag, the input committed on blur or Enter, and the crop of the
// page around it. `field` is the FieldView; the review screen owns every backend call.
export function FieldEditor({ name, field, edited = false, severity = null, selected = false, crop,
  alwaysCrop = false, readOnly = false, onFocus, onReset, onEnter, onCommit, bindCommit }) {
  const shown = field?.value ?? '';
  const label = texts.fields[name];
  const [text, setText] = useState(shown);
  const [error, setError] = useState(null);
  const committer = useMemo(() => createFieldCommit(shown, setError), []);

  // The newest text and handlers, for the commit that the review screen holds.
  const latest = useRef({});
  latest.current = { text, readOnly, onCommit };
  const commit = () => committer.commit(latest.current.text, latest.current);

  // A new value from the backend (a new text, not merely a new record) replaces what is typed.
  const firstShown = useRef(true);
  useEffect(() => {
    if (firstShown.current) {
      firstShown.current = false;
      return;
    }
    setText(shown);
    committer.showValue(shown);
  }, [shown]);

  useEffect(() => {
    if (!bindCommit) return undefined;
    bindCommit(name, commit);
    return () => bindCommit(name, null);
  }, [name]);

  const onInput = (event) => {
    setText(event.currentTarget.value);
    committer.clearError();
  };
  const onKeyDown = (event) => {
    if (event.key === 'Enter' && !event.ctrlKey && !event.altKey) {
      event.preventDefault();
      commit().then((ok) => {
        if (ok) onEnter?.();
      });
    } else if (event.key === 'Escape' && text !== shown) {
      // Undoing the change takes the key; on an unchanged text it goes on to the screen.
      event.stopPropagation();
      setText(shown);
      committer.clearError();
    }
  };

  const inputId = `field-input-${name}`;
  const errorId = `field-err-${name}`;
  const rowClass = [
    'field-editor',
    severity && `field-editor--${severity}`,
    selected && 'field-editor--selected',
  ]
    .filter(Boolean)
    .join(' ');
  return (
    <div class={rowClass} data-testid={`field-row-${name}`}>
      <div class="field-editor__head">
        <label class="field-editor__label" for={inputId}>
          {label}
        </label>
        <SeverityIcon severity={severity} />
        {edited && (
          <span class="field-edited" data-testid={`field-${name}-edited`}>
            <IconPencil size={11} />
            {texts.review.edited}
          </span>
        )}
        {edited && !readOnly && (
          <IconButton class="field-editor__reset" data-testid={`field-${name}-reset`} icon={<IconRotateBack size={14} />}
            label={texts.review.reset} onClick={() => onReset?.()} />
        )}
      </div>
      <input
        id={inputId}
        type="text"
        class={inputClass(name, error)}
        data-testid={`field-${name}`}
        data-field={name}
        value={text}
        placeholder={texts.fieldHint[name]}
        readOnly={readOnly}
        tabIndex={readOnly ? -1 : undefined}
        aria-invalid={error ? 'true' : undefined}
        aria-describedby={error ? errorId : undefined}
        autocomplete="off"
        spellcheck={false}
        onInput={onInput}
        onKeyDown={onKeyDown}
        onBlur={() => commit()}
        onFocus={() => onFocus?.()}
      />
      {error && (
        <p class="field-editor__error" id={errorId} role="alert">
          <IconOctagonAlert size={12} />
          <span>{error}</span>
        </p>
      )}
      {(alwaysCrop || selected) && <CropBlock name={name} label={label} crop={crop} />}
      {alwaysCrop && (
        <div class="field-compare">
          <span class="field-compare__title">{texts.review.cropValue}</span>
          <span class="field-compare__value" data-testid={`field-${name}-compare`}>
            {text === '' ? texts.common.dash : text}
          </span>
        </div>
      )}
    </div>
  );
}
