#!/usr/bin/env bash
# Makes the benchmark's page images (run from anywhere; needs ImageMagick's `convert` and the DejaVu fonts).
# Both are 8-bit grey PNGs of black print on white:
#   a4.png       an A4 page at 200 dpi (1654 × 2339) with thirty lines of an invoice: Latin words and numbers
#   receipt.png  a till receipt 58 mm wide at 200 dpi (457 pixels) with twenty short lines
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
sans=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf
mono=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf
grey=(-colorspace Gray -depth 8 -strip)

# page FILE WIDTH HEIGHT FONT POINTS LEFT TOP STEP LINE...: one line of print every STEP pixels.
page() {
  local file=$1 width=$2 height=$3 font=$4 points=$5 left=$6 y=$7 step=$8
  shift 8
  local draw=()
  for line in "$@"; do
    draw+=(-annotate "+$left+$y" "$line")
    y=$((y + step))
  done
  convert -size "${width}x${height}" xc:white -font "$font" -pointsize "$points" -fill black "${draw[@]}" \
    "${grey[@]}" "$here/$file"
}

page a4.png 1654 2339 "$sans" 30 160 220 62 \
  "TAX INVOICE / RECEIPT                                   No. INV-2024-000815" \
  "Date 15/08/2024                                         Due date 14/09/2024" \
  "Seller: Northwind Trading Co., Ltd. (Head office)" \
  "Tax ID 0105561234567                                    Branch 00000" \
  "88 Sukhumvit Road, Khlong Toei, Bangkok 10110" \
  "Tel. 02 123 4567   Fax 02 123 4568" \
  "Buyer: Blue River Supplies Ltd." \
  "Tax ID 0105549876543                                    Branch 00001" \
  "120 Rama IV Road, Pathum Wan, Bangkok 10330" \
  "Order No. PO-55021          Salesperson 017          Terms 30 days" \
  "No.   Description                        Qty      Unit price       Amount" \
  "1     Copy paper A4 80 g                  12          125.00     1,500.00" \
  "2     Toner cartridge 85A                  3        2,450.00     7,350.00" \
  "3     Staples No. 10                      40           23.00       920.00" \
  "4     Lever arch folders                  25           25.00       625.00" \
  "5     Whiteboard markers                  18           32.50       585.00" \
  "6     Desk calendar 2025                  10           89.00       890.00" \
  "7     USB flash drive 32 GB                6          199.00     1,194.00" \
  "8     Envelopes C4 (box of 250)            2          410.00       820.00" \
  "9     Delivery                             1          350.00       350.00" \
  "Total before discount                                             14,234.00" \
  "Discount 2%                                                          284.68" \
  "Amount after discount                                             13,949.32" \
  "VAT 7%                                                               976.45" \
  "Grand total                                                       14,925.77" \
  "Paid by transfer 15/08/2024 ref. 884201937" \
  "Goods received in good order and condition" \
  "Received by ______________      Date ____/____/______" \
  "Authorised signature ______________" \
  "Page 1 of 1        Printed 15/08/2024 10:42"

page receipt.png 457 1160 "$mono" 20 24 70 52 \
  "NORTHWIND MART" \
  "Branch 00012" \
  "TAX ID 0105561234567" \
  "POS 03   No. 004127" \
  "15/08/2024  10:42" \
  "--------------------------" \
  "Milk 1 L         2   58.00" \
  "Bread            1   45.00" \
  "Eggs 10          1   52.00" \
  "Coffee 200 g     1  159.00" \
  "Rice 5 kg        1  185.00" \
  "Soap             3   45.00" \
  "--------------------------" \
  "Items 9         544.00" \
  "VAT 7%           35.59" \
  "Total           544.00" \
  "Cash            600.00" \
  "Change           56.00" \
  "THANK YOU" \
  "VAT included"
