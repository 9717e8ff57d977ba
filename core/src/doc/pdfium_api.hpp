// Our own declarations of the PDF library's C interface: the library ships without headers, so every type
// and function we use is declared here and each function is looked up by name when the library is bound.
#pragma once

namespace tolvane::doc::pdfium {

// Opaque handles.
using FPDF_DOCUMENT = struct fpdf_document_t__*;
using FPDF_PAGE = struct fpdf_page_t__*;
using FPDF_TEXTPAGE = struct fpdf_textpage_t__*;
using FPDF_PAGEOBJECT = struct fpdf_pageobject_t__*;
using FPDF_BITMAP = struct fpdf_bitmap_t__*;
using FPDF_BOOL = int;

// A rectangle in page space: points, y growing upward.
struct FS_RECTF {
  float left;
  float top;
  float right;
  float bottom;
};

// Four corner points x1, y1, …, x4, y4 in page space.
struct FS_QUADPOINTSF {
  float x1, y1, x2, y2, x3, y3, x4, y4;
};

// The reader through which the library pulls a document's bytes. It must outlive the document;
// m_GetBlock answers non-zero when it filled the buffer.
struct FPDF_FILEACCESS {
  unsigned long m_FileLen;
  int (*m_GetBlock)(void* param, unsigned long position, unsigned char* buf, unsigned long size);
  void* m_Param;
};

// FPDF_GetLastError codes.
inline constexpr unsigned long err_unknown = 1;
inline constexpr unsigned long err_file = 2;
inline constexpr unsigned long err_format = 3;
inline constexpr unsigned long err_password = 4;
inline constexpr unsigned long err_security = 5;
inline constexpr unsigned long err_page = 6;

// Bitmap format: 3 bytes a pixel, blue-green-red.
inline constexpr int bitmap_bgr = 2;
// FPDF_RenderPageBitmap flag: draw annotations, as a viewer shows the page.
inline constexpr int render_annotations = 0x01;
// FPDFPageObj_GetType of an image object.
inline constexpr int object_image = 3;

// Every function the binding needs, as X(return type, name, parameter list). A library lacking any of
// them is not taken.
#define TOLVANE_PDFIUM_FUNCTIONS(X)                                                                     \
  X(void, FPDF_InitLibrary, ())                                                                         \
  X(FPDF_DOCUMENT, FPDF_LoadCustomDocument, (FPDF_FILEACCESS * access, const char* password))          \
  X(unsigned long, FPDF_GetLastError, ())                                                               \
  X(void, FPDF_CloseDocument, (FPDF_DOCUMENT document))                                                 \
  X(int, FPDF_GetPageCount, (FPDF_DOCUMENT document))                                                   \
  X(FPDF_PAGE, FPDF_LoadPage, (FPDF_DOCUMENT document, int index))                                      \
  X(void, FPDF_ClosePage, (FPDF_PAGE page))                                                             \
  X(float, FPDF_GetPageWidthF, (FPDF_PAGE page))                                                        \
  X(float, FPDF_GetPageHeightF, (FPDF_PAGE page))                                                       \
  X(int, FPDFPage_GetRotation, (FPDF_PAGE page))                                                        \
  X(FPDF_BOOL, FPDF_GetPageBoundingBox, (FPDF_PAGE page, FS_RECTF * rect))                              \
  X(FPDF_TEXTPAGE, FPDFText_LoadPage, (FPDF_PAGE page))                                                 \
  X(void, FPDFText_ClosePage, (FPDF_TEXTPAGE text_page))                                                \
  X(int, FPDFText_CountChars, (FPDF_TEXTPAGE text_page))                                                \
  X(unsigned int, FPDFText_GetUnicode, (FPDF_TEXTPAGE text_page, int index))                            \
  X(FPDF_BOOL, FPDFText_GetLooseCharBox, (FPDF_TEXTPAGE text_page, int index, FS_RECTF* rect))          \
  X(int, FPDFPage_CountObjects, (FPDF_PAGE page))                                                       \
  X(FPDF_PAGEOBJECT, FPDFPage_GetObject, (FPDF_PAGE page, int index))                                   \
  X(int, FPDFPageObj_GetType, (FPDF_PAGEOBJECT object))                                                 \
  X(FPDF_BOOL, FPDFPageObj_GetRotatedBounds, (FPDF_PAGEOBJECT object, FS_QUADPOINTSF * quad))           \
  X(FPDF_BITMAP, FPDFBitmap_CreateEx, (int width, int height, int format, void* first_scan, int stride)) \
  X(void, FPDF_RenderPageBitmap, (FPDF_BITMAP bitmap, FPDF_PAGE page, int start_x, int start_y,         \
                                  int size_x, int size_y, int rotate, int flags))                       \
  X(void, FPDFBitmap_Destroy, (FPDF_BITMAP bitmap))

// The bound functions.
struct Api {
#define TOLVANE_PDFIUM_MEMBER(ret, name, params) ret(*name) params = nullptr;
  TOLVANE_PDFIUM_FUNCTIONS(TOLVANE_PDFIUM_MEMBER)
#undef TOLVANE_PDFIUM_MEMBER
};

}  // namespace tolvane::doc::pdfium
