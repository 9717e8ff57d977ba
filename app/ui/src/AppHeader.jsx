import { Spinner } from './components/Spinner.jsx';
import { IconCheck, IconChevronRight, IconOctagonAlert, IconScan } from './icons.jsx';
import { texts } from './texts.js';
import { VERSION } from './version.js';

function OcrPill({ ocr }) {
  let content;
  if (ocr === null) {
    content = (
      <>
        <Spinner size={12} />
        {texts.app.ocrChecking}
      </>
    );
  } else if (ocr.ready) {
    content = (
      <>
        <IconCheck size={12} class="ocr-pill__ready" />
        {texts.app.ocrReady}
      </>
    );
  } else {
    content = (
      <>
        <IconOctagonAlert size={12} class="ocr-pill__down" />
        {texts.app.ocrDown}
      </>
    );
  }
  return (
    <span class="ocr-pill" data-testid="ocr-status">
      {content}
    </span>
  );
}

// The bar over every screen: the brand and the way back to the jobs, where the user is, the OCR state and the
// version of the program.
export function AppHeader({ route, crumb, ocr, go }) {
  const toJobs = () => go({ type: 'jobs' });
  const [brandStart, brandEnd] = texts.app.brand;
  return (
    <header class="app-header">
      <button type="button" class="app-header__brand" data-testid="brand" onClick={toJobs}>
        <IconScan size={20} class="app-header__logo" />
        <span>
          {brandStart}
          <span class="app-header__gold">{brandEnd}</span>
        </span>
      </button>
      <nav class="app-header__crumbs" aria-label={texts.app.breadcrumb}>
        <button type="button" class="app-header__crumb-link" data-testid="crumb-jobs" onClick={toJobs}>
          {texts.app.allJobs}
        </button>
        {route.name !== 'jobs' && crumb && (
          <>
            <IconChevronRight size={14} class="app-header__chevron" />
            <span class="app-header__crumb" title={crumb}>
              {crumb}
            </span>
          </>
        )}
      </nav>
      <div class="app-header__end">
        <OcrPill ocr={ocr} />
        <span class="app-header__version">{texts.app.version(VERSION)}</span>
      </div>
    </header>
  );
}
