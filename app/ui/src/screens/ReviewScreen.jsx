// The documents of one job, page by page against the page image.
export function ReviewScreen({ jobId, docId }) {
  return <section class="screen" data-screen="review" data-job-id={jobId} data-doc-id={docId} />;
}
