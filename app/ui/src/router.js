// The in-memory router: which screen is shown, and with which values. Nothing of it lives in the address bar.

export const initialRoute = { name: 'jobs' };

// `action` is a record whose `type` names it: jobs, job (jobId, filter), review (jobId, docId, filter), back.
export function routeReducer(route, action) {
  switch (action.type) {
    case 'jobs':
      return initialRoute;
    case 'job':
      return { name: 'job', jobId: action.jobId, filter: action.filter };
    case 'review':
      return { name: 'review', jobId: action.jobId, docId: action.docId, filter: action.filter ?? 'all' };
    case 'back':
      return route.name === 'review' ? { name: 'job', jobId: route.jobId, filter: route.filter } : initialRoute;
    default:
      return route;
  }
}
