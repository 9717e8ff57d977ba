// The review screen on its own, in the frame's main area, over the real backend.
// Query: token, job, doc, filter. The routes it asks for are kept in window.__routes and shown.
import { render } from 'preact';
import { useState } from 'preact/hooks';
import { ToastProvider } from '../../src/components/toast.jsx';
import { ReviewScreen } from '../../src/screens/ReviewScreen.jsx';
import '../../src/style.css';

const query = new URLSearchParams(location.search);
window.__routes = [];

function Page() {
  const [route, setRoute] = useState(null);
  const [crumb, setCrumb] = useState(null);
  const go = (action) => {
    window.__routes.push(action);
    setRoute(action);
  };
  return (
    <div class="app">
      <header data-testid="crumb">{crumb}</header>
      <main class="app-main app-main--fixed">
        {route ? (
          <p data-testid="left-review">{JSON.stringify(route)}</p>
        ) : (
          <ReviewScreen jobId={Number(query.get('job'))} docId={Number(query.get('doc'))}
            filter={query.get('filter') ?? 'all'} go={go} setCrumb={setCrumb} />
        )}
      </main>
    </div>
  );
}

render(
  <ToastProvider>
    <Page />
  </ToastProvider>,
  document.getElementById('root'),
);
