/*
 * Rounds the product, then the sum, provided floating-point contraction is off.
 */
#include "ocr/numeric.hpp"

namespace tolvane::ocr {

double unfused_multiply_add(double a, double b, double c) { return a * b + c; }

}  // namespace tolvane::ocr
