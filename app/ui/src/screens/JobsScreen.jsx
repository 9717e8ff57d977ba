import { useEffect } from 'preact/hooks';

// The list of jobs; it stands on the jobs route, which has no crumb.
export function JobsScreen({ setCrumb }) {
  useEffect(() => setCrumb(null), [setCrumb]);
  return <section class="screen" data-screen="jobs" />;
}
