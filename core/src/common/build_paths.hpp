// The folders a build tree was configured with. They are defined in a source generated per build tree, not
// passed on the compile commands: those stay the same in every clone, so the compile cache shares them.
#pragma once

namespace tolvane::build_paths {

// The root of the source tree.
extern const char source_dir[];
// Where scripts/setup stages the run-time libraries and models (build/bin of the source tree); every build
// tree, the sanitizer one too, reads them from there.
extern const char staged_dir[];
// Where this build tree puts its programs.
extern const char bin_dir[];

}  // namespace tolvane::build_paths
