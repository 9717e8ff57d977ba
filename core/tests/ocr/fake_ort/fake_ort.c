/* A stand-in for the inference runtime library, for the tests of loading it. It offers no function table
 * (GetApi answers NULL); its version text comes from TOLVANE_FAKE_ORT_VERSION (unset: a NULL version text),
 * and TOLVANE_FAKE_ORT_BASE=null makes OrtGetApiBase itself answer NULL. Built a second time with
 * FAKE_ORT_NO_ENTRY, it exports no OrtGetApiBase at all. */
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef FAKE_ORT_NO_ENTRY

__attribute__((visibility("default"))) int fake_ort_without_entry_point(void) { return 0; }

#else

typedef struct {
  const void* (*GetApi)(uint32_t version);
  const char* (*GetVersionString)(void);
} FakeApiBase;

static const void* fake_get_api(uint32_t version) {
  (void)version;
  return NULL;
}

static const char* fake_version(void) { return getenv("TOLVANE_FAKE_ORT_VERSION"); }

static const FakeApiBase fake_base = {fake_get_api, fake_version};

__attribute__((visibility("default"))) const FakeApiBase* OrtGetApiBase(void) {
  const char* base = getenv("TOLVANE_FAKE_ORT_BASE");
  if (base != NULL && strcmp(base, "null") == 0) return NULL;
  return &fake_base;
}

#endif
