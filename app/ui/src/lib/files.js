// The file name of a path written with either kind of separator.
export function baseName(path) {
  return (path ?? '').split(/[\\/]/).pop();
}
