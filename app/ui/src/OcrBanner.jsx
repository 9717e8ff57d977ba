import { texts } from './texts.js';

// Stands under the header while the OCR engine is known to be unavailable.
export function OcrBanner({ ocr }) {
  if (!ocr || ocr.ready) return null;
  return (
    <div class="ocr-down" data-testid="ocr-down" role="alert">
      <div class="ocr-down__title">{texts.app.ocrDownBanner(ocr.error || texts.app.unknownReason)}</div>
      <div class="ocr-down__hint">{texts.app.ocrDownHint}</div>
    </div>
  );
}
