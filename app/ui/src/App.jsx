import { useEffect, useReducer, useState } from 'preact/hooks';
import { api } from './api.js';
import { AppHeader } from './AppHeader.jsx';
import { OcrBanner } from './OcrBanner.jsx';
import { initialRoute, routeReducer } from './router.js';
import { JobScreen } from './screens/JobScreen.jsx';
import { JobsScreen } from './screens/JobsScreen.jsx';
import { ReviewScreen } from './screens/ReviewScreen.jsx';

// The OCR status as the page keeps it: whether the engine is ready, and why not.
function ocrFrom(status) {
  return {
    ready: status?.ready === true,
    error: typeof status?.error === 'string' && status.error !== '' ? status.error : null,
  };
}

// Every screen gets `go` (a router action), `ocr` (null while unknown) and `setCrumb` (the header's crumb);
// the job and review screens also their route values. A job screen starts over for every job, a review
// screen for every document.
function Screen({ route, go, ocr, setCrumb }) {
  const frame = { go, ocr, setCrumb };
  switch (route.name) {
    case 'job':
      return <JobScreen key={`job:${route.jobId}`} jobId={route.jobId} filter={route.filter ?? 'all'} {...frame} />;
    case 'review':
      return (
        <ReviewScreen
          key={`review:${route.jobId}:${route.docId}`}
          jobId={route.jobId}
          docId={route.docId}
          filter={route.filter}
          {...frame}
        />
      );
    default:
      return <JobsScreen {...frame} />;
  }
}

export function App() {
  const [route, go] = useReducer(routeReducer, initialRoute);
  const [ocr, setOcr] = useState(null);
  const [crumb, setCrumb] = useState(null);

  // Asked once for the life of the page; a failed call counts as not ready, for no known reason.
  useEffect(() => {
    api.ocrStatus().then(
      (status) => setOcr(ocrFrom(status)),
      () => setOcr({ ready: false, error: null }),
    );
  }, []);

  return (
    <div class="app">
      <AppHeader route={route} crumb={crumb} ocr={ocr} go={go} />
      <OcrBanner ocr={ocr} />
      <main class={route.name === 'review' ? 'app-main app-main--fixed' : 'app-main'}>
        <Screen route={route} go={go} ocr={ocr} setCrumb={setCrumb} />
      </main>
    </div>
  );
}
