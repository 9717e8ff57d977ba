// The fields of a document as the review screen lists them.
export const fieldOrder = [
  'seller_name',
  'seller_tax_id',
  'seller_branch',
  'invoice_no',
  'date',
  'base',
  'vat',
  'total',
  'buyer_tax_id',
  'buyer_branch',
];

// The fields that Enter walks through, without the buyer's.
export const mainFieldOrder = fieldOrder.slice(0, 8);
