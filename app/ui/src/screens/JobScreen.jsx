// One job: its files, their reading and its documents.
export function JobScreen({ jobId }) {
  return <section class="screen" data-screen="job" data-job-id={jobId} />;
}
