"""Invoice-like text lines: company names and addresses, tax-invoice labels, dates with Thai month
names and Buddhist-era years, 13-digit ids, amounts, product words, English words, and random Thai
syllables so that every character of the dictionary turns up."""
import random
import re

import charset

LABELS = """ใบกำกับภาษี ใบกำกับภาษีเต็มรูป ใบเสร็จรับเงิน ใบส่งสินค้า ใบแจ้งหนี้ ต้นฉบับ สำเนา
เลขที่ เลขที่ใบกำกับ วันที่ ลงวันที่ ผู้ขาย ผู้ซื้อ ลูกค้า ชื่อ ที่อยู่ เลขประจำตัวผู้เสียภาษี เลขประจำตัวผู้เสียภาษีอากร
สำนักงานใหญ่ สาขา สาขาที่ รหัส รายการ รายละเอียด จำนวน หน่วย ราคา ราคาต่อหน่วย จำนวนเงิน รวม รวมเงิน
รวมทั้งสิ้น ยอดรวม ส่วนลด ภาษีมูลค่าเพิ่ม มูลค่าสินค้า มูลค่าก่อนภาษี ภาษีหัก ณ ที่จ่าย ยอดสุทธิ
จำนวนเงินรวมทั้งสิ้น ตัวอักษร บาท สตางค์ ถ้วน ผู้รับเงิน ผู้มีอำนาจลงนาม ลงชื่อ ผู้ส่งของ ผู้รับของ
เงื่อนไขการชำระเงิน ครบกำหนด เครดิต วัน เงินสด เช็ค โอนเงิน ธนาคาร บัญชี เลขที่บัญชี หมายเหตุ
โทร โทรศัพท์ โทรสาร อีเมล เว็บไซต์ หน้า แผ่นที่ อ้างอิง ใบสั่งซื้อ เลขที่ใบสั่งซื้อ พนักงานขาย
ได้รับสินค้าตามรายการข้างต้นไว้ถูกต้องแล้ว ในนามบริษัท ผู้จัดทำ ผู้ตรวจสอบ อัตรา ภาษี ยกเว้น""".split()

COMPANY_PREFIX = ["บริษัท", "ห้างหุ้นส่วนจำกัด", "หจก.", "บจก.", "ร้าน", "บริษัท", "บริษัท"]
COMPANY_SUFFIX = ["จำกัด", "จำกัด (มหาชน)", "จำกัด", "", "คอร์ปอเรชั่น จำกัด", "กรุ๊ป จำกัด"]
NAME_PARTS = """สยาม ไทย รุ่งเรือง เจริญ ทรัพย์ มั่นคง พัฒนา ศรี สุข ทอง เพชร มงคล ก้าวหน้า อุตสาหกรรม
เทรดดิ้ง ซัพพลาย เอ็นจิเนียริ่ง คอนสตรัคชั่น อินเตอร์ เทคโนโลยี ปิโตรเลียม การค้า ค้าวัสดุ ก่อสร้าง
พาณิชย์ ยนต์ ออโต้ เฟอร์นิเจอร์ อาหาร เคมี ภัณฑ์ บรรจุภัณฑ์ การพิมพ์ สหกรณ์ ขนส่ง โลจิสติกส์ บริการ
วิศวกรรม ฮาร์ดแวร์ คอมพิวเตอร์ ไอที โซลูชั่น ดิจิตอล ออฟฟิศ เซ็นเตอร์ มาร์ท เฮ้าส์ โฮม แลนด์ เวิลด์
ชัย วัฒนา กิจ ผล เกษตร ประเสริฐ นคร บูรพา อุดม สมบูรณ์ ธนา บุญ วงศ์ ศักดิ์ ฤทธิ์ เกียรติ ภูมิ
ฟาร์มา เมดิคอล สุขภาพ ปั๊ม น้ำมัน แก๊ส ไฟฟ้า อิเล็กทรอนิกส์ ยูเนี่ยน แปซิฟิก เอเชีย โกลบอล""".split()
PEOPLE = """สมชาย สมศักดิ์ สมหญิง วิชัย ประยุทธ์ สุนทร กัญญา ณัฐพล ธีรวัฒน์ พรทิพย์ อรุณี ศิริพร
ปิยะ จันทร์เพ็ญ ฐิติมา เกศินี ภัทรา ชุติมา ณรงค์ ไพโรจน์ บุญเรือง แสงทอง ศรีสุข วงศ์ใหญ่ ทองดี""".split()
TITLES = ["นาย", "นาง", "นางสาว", "คุณ"]
ROADS = """สุขุมวิท พหลโยธิน รัชดาภิเษก พระราม 4 พระราม 9 เพชรบุรีตัดใหม่ สีลม สาทร วิภาวดีรังสิต
ลาดพร้าว รามคำแหง งามวงศ์วาน แจ้งวัฒนะ บางนา-ตราด ศรีนครินทร์ เจริญกรุง ติวานนท์ มิตรภาพ
ราชดำเนิน นิมมานเหมินท์ เพลินจิต วิทยุ ประชาราษฎร์บำเพ็ญ ห้วยแก้ว เทพารักษ์ กาญจนาภิเษก บรมราชชนนี""".split()
SUBDISTRICTS = """คลองเตย ลุมพินี บางรัก สีลม จตุจักร ลาดยาว ห้วยขวาง บางกะปิ บางนา บางจาก
สามเสนใน พญาไท ทุ่งมหาเมฆ ยานนาวา บางซื่อ ดินแดง คลองจั่น หัวหมาก ประเวศ หนองบอน บางพลีใหญ่
คลองเตยเหนือ วัฒนา ปทุมวัน ราชเทวี บางเมือง ในเมือง ช้างเผือก สุเทพ หาดใหญ่ ตลาด บ้านสวน แสนสุข ศรีราชา ท่าทราย ปากเกร็ด""".split()
PROVINCES = """กรุงเทพมหานคร กรุงเทพฯ นนทบุรี ปทุมธานี สมุทรปราการ ชลบุรี ระยอง เชียงใหม่ เชียงราย
ขอนแก่น นครราชสีมา อุดรธานี ภูเก็ต สงขลา สุราษฎร์ธานี นครปฐม สมุทรสาคร พระนครศรีอยุธยา
ลำพูน พิษณุโลก อุบลราชธานี ฉะเชิงเทรา ราชบุรี กาญจนบุรี นครสวรรค์ ตรัง""".split()
MONTHS = """มกราคม กุมภาพันธ์ มีนาคม เมษายน พฤษภาคม มิถุนายน กรกฎาคม สิงหาคม กันยายน ตุลาคม
พฤศจิกายน ธันวาคม""".split()
MONTHS_SHORT = "ม.ค. ก.พ. มี.ค. เม.ย. พ.ค. มิ.ย. ก.ค. ส.ค. ก.ย. ต.ค. พ.ย. ธ.ค.".split()
PRODUCTS = """ค่าบริการ ค่าขนส่ง ค่าแรง ค่าเช่า ค่าซ่อมบำรุง ค่าที่ปรึกษา กระดาษ ปากกา หมึกพิมพ์ แฟ้ม
เครื่องพิมพ์ คอมพิวเตอร์ จอภาพ สายไฟ ท่อ ปูนซีเมนต์ เหล็กเส้น ทราย อิฐ สี กาว ตะปู น็อต สกรู
น้ำมันเครื่อง น้ำมันดีเซล แก๊สหุงต้ม น้ำดื่ม กาแฟ ชา น้ำตาล ข้าวสาร อาหารกล่อง ผ้า เสื้อ รองเท้า
ถุงมือ หน้ากากอนามัย แอลกอฮอล์ ยา เวชภัณฑ์ อะไหล่ ยางรถยนต์ แบตเตอรี่ หลอดไฟ พัดลม แอร์
โต๊ะ เก้าอี้ ตู้เอกสาร ชั้นวาง กล่อง บรรจุภัณฑ์ ฟิล์ม เทป ซอฟต์แวร์ ลิขสิทธิ์ ค่าโฆษณา ค่าอบรม""".split()
UNITS = "ชิ้น อัน ชุด กล่อง แพ็ค ม้วน เมตร กิโลกรัม ลิตร ถุง ขวด ครั้ง เดือน งาน เครื่อง ตัว แผ่น รีม".split()
ENGLISH = """Tax Invoice Receipt Invoice No. Date Customer Seller Buyer Address Branch Head Office
Description Quantity Unit Price Amount Total Sub Total Grand Total VAT Discount Net Payment Due Terms
Co., Ltd. Company Limited Public Bank Account Tel. Fax E-mail www Page of Ref. PO Order Item Code
Original Copy Thailand Bangkok Road Street Soi Building Floor Room Tower Plaza Center Service Supply
Trading Engineering Group International Products Parts Office Paper Toner Printer Cable Oil""".split()
# Everyday English, lower case as it is written in sentences on invoices and letters.
ENGLISH_COMMON = """the of and to a in is it you that he was for on are with as his they be at one have this
from or had by word but what some we can out other were all there when up use your how said an each she
which do their time if will way about many then them write would like so these her long make thing see him
two has look more day could go come did number sound no most people my over know water than call first who
may down side been now find any new work part take get place made live where after back little only round
man year came show every good me give our under name very through just form sentence great think say help
low line differ turn cause much mean before move right boy old too same tell does set three want air well
also play small end put home read hand port large spell add even land here must big high such follow act
why ask men change went light kind off need house picture try us again animal point mother world near
build self earth father thank order please payment received goods delivered box boxes pack packs unit
units item items each per total amount paid balance due date number customer supplier service charge fee
rate price quantity description weight size color black white blue red green yellow river lake hill
valley north south east west city town village street avenue lane park business limited company group""".split()
THAI_WORDS = """การ ความ ที่ และ ของ ใน ให้ ได้ เป็น มี จะ ไม่ ไป มา กับ แล้ว ด้วย จาก ว่า ขอ นี้ นั้น
ตาม ซึ่ง ถึง อยู่ ต้อง ทำ ใช้ เพื่อ โดย ทุก ปี เดือน ครั้ง ใหม่ เก่า ดี มาก น้อย ใหญ่ เล็ก ก่อน หลัง
ข้อมูล เอกสาร ระบบ ประเทศ จังหวัด อำเภอ ตำบล เขต แขวง ถนน ซอย หมู่ หมู่บ้าน อาคาร ชั้น ห้อง ตึก
รหัสไปรษณีย์ ฝ่าย แผนก บัญชี การเงิน จัดซื้อ คลังสินค้า ประกัน สัญญา โครงการ งวด ชำระ ค้างชำระ
ฤดู ฤทธิ์ ฦ ฌาน เฌอ ญาติ ฐาน ฑูต เฒ่า ณ ธุรกิจ ศูนย์ ษ ฬ ฮ ฯลฯ ๆ ๏ ๚ ๛ ฿ ฃ ฅ ฆ่า ฎีกา ฏ""".split()

CONSONANTS = [chr(c) for c in range(0x0E01, 0x0E2F)]
LEAD = ["", "", "", "เ", "แ", "โ", "ใ", "ไ"]
UPPER = ["", "", "ั", "ิ", "ี", "ึ", "ื", "็"]
LOWER = ["", "ุ", "ู", "ฺ"]
TONES = ["", "", "่", "้", "๊", "๋", "์"]
AFTER = ["", "", "ะ", "า", "ำ", "ๅ", "ๆ", "ฯ"]
RARE = ["ํ", "๎", "ฦ", "ฤ", "ๅ", "ฯ", "๏", "๚", "๛", "ฺ", "ๆ", "฿"]


def thai_syllable(r):
    s = r.choice(LEAD) + r.choice(CONSONANTS)
    if r.random() < 0.3:
        s += r.choice(CONSONANTS)
    mark = r.random()
    if mark < 0.35:
        s += r.choice(UPPER)
    elif mark < 0.55:
        s += r.choice(LOWER)
    s += r.choice(TONES)
    s += r.choice(AFTER)
    if r.random() < 0.4:
        s += r.choice(CONSONANTS)
    if r.random() < 0.05:
        s += r.choice(RARE)
    return s


def thai_nonsense(r):
    return "".join(thai_syllable(r) for _ in range(r.randint(1, 4)))


def digits(r, n, thai=False):
    s = "".join(r.choice("0123456789") for _ in range(n))
    return to_thai_digits(s) if thai else s


def to_thai_digits(s):
    return "".join(chr(0x0E50 + int(c)) if c.isdigit() else c for c in s)


def maybe_thai_digits(r, s, p=0.15):
    return to_thai_digits(s) if r.random() < p else s


def tax_id(r):
    d = digits(r, 13)
    style = r.random()
    if style < 0.4:
        s = d
    elif style < 0.7:
        s = f"{d[0]} {d[1:5]} {d[5:10]} {d[10:12]} {d[12]}"
    elif style < 0.85:
        s = f"{d[0]}-{d[1:5]}-{d[5:10]}-{d[10:12]}-{d[12]}"
    else:
        s = " ".join(d)
    return maybe_thai_digits(r, s, 0.1)


def amount(r):
    v = r.choice([r.uniform(0, 100), r.uniform(0, 10000), r.uniform(0, 1e6), r.uniform(0, 1e8)])
    s = f"{v:,.2f}" if r.random() < 0.85 else f"{v:.2f}"
    if r.random() < 0.1:
        s = s.replace(",", "X").replace(".", ",").replace("X", ".")
    if r.random() < 0.15:
        s = r.choice(["฿", "฿ ", "", "-", "("]) + s + r.choice(["", " บาท", ")", " THB"])
    return maybe_thai_digits(r, s, 0.1)


def date(r):
    day = r.randint(1, 31)
    m = r.randint(1, 12)
    be = r.randint(2540, 2575)
    style = r.random()
    if style < 0.3:
        s = f"{day} {MONTHS[m - 1]} {be}"
    elif style < 0.5:
        s = f"{day} {MONTHS_SHORT[m - 1]} {r.choice([be, be % 100])}"
    elif style < 0.75:
        s = f"{day:02d}/{m:02d}/{r.choice([be, be - 543, be % 100])}"
    elif style < 0.85:
        s = f"{day}-{m:02d}-{be}"
    else:
        s = f"{be - 543}-{m:02d}-{day:02d}"
    return maybe_thai_digits(r, s, 0.15)


def invoice_number(r):
    prefix = r.choice(["IV", "INV", "TI", "RE", "IV", "BL", "SO", "", "A", "TX", "HO", "RT", "IN"])
    seps = r.choice(["", "-", "/", "-"])
    s = prefix + digits(r, r.randint(2, 6)) + seps + digits(r, r.randint(2, 6))
    return maybe_thai_digits(r, s, 0.05)


def phone(r):
    return r.choice(["0", "02", "08", "09", "06", "+66 "]) + "-" * r.randint(0, 1) + digits(r, 3) + r.choice(["-", " ", ""]) + digits(r, 4)


DIGIT_WORDS = ["ศูนย์", "หนึ่ง", "สอง", "สาม", "สี่", "ห้า", "หก", "เจ็ด", "แปด", "เก้า"]
PLACE_WORDS = ["", "สิบ", "ร้อย", "พัน", "หมื่น", "แสน"]


def thai_number_words(n):
    """A whole number in Thai words, as amounts are spelt out on invoices."""
    if n == 0:
        return DIGIT_WORDS[0]
    if n >= 1_000_000:
        return thai_number_words(n // 1_000_000) + "ล้าน" + (thai_number_words(n % 1_000_000) if n % 1_000_000 else "")
    out = ""
    ds = str(n)
    for i, d in enumerate(ds):
        place = len(ds) - 1 - i
        d = int(d)
        if d == 0:
            continue
        if place == 1 and d == 1:
            out += "สิบ"
        elif place == 1 and d == 2:
            out += "ยี่สิบ"
        elif place == 0 and d == 1 and len(ds) > 1:
            out += "เอ็ด"
        else:
            out += DIGIT_WORDS[d] + PLACE_WORDS[place]
    return out


def amount_in_words(r):
    baht = r.choice([r.randint(1, 999), r.randint(1, 99999), r.randint(1, 9999999)])
    satang = r.choice([0, 0, r.randint(1, 99)])
    words = thai_number_words(baht) + "บาท" + ("ถ้วน" if satang == 0 else thai_number_words(satang) + "สตางค์")
    return r.choice(["(" + words + ")", words, "ตัวอักษร " + words, "(" + words + ")"])


def company(r):
    name = "".join(r.choice(NAME_PARTS) for _ in range(r.randint(1, 3)))
    if r.random() < 0.2:
        name += " " + r.choice(ENGLISH)
    return " ".join(x for x in [r.choice(COMPANY_PREFIX), name, r.choice(COMPANY_SUFFIX)] if x)


def company_en(r):
    words = " ".join(r.choice(ENGLISH).capitalize() for _ in range(r.randint(1, 3)))
    return words + r.choice([" Co., Ltd.", " Company Limited", " Public Company Limited", " Ltd.", ""])


def address(r):
    parts = [f"{r.randint(1, 999)}" + r.choice(["", f"/{r.randint(1, 99)}"])]
    if r.random() < 0.5:
        parts.append(r.choice(["หมู่", "ม."]) + r.choice(["", " "]) + str(r.randint(1, 15)))
    if r.random() < 0.4:
        parts.append(r.choice(["อาคาร", "ตึก"]) + r.choice(NAME_PARTS) + r.choice(["", " ชั้น " + str(r.randint(1, 40))]))
    if r.random() < 0.5:
        parts.append(r.choice(["ซอย", "ซ."]) + r.choice(ROADS + [str(r.randint(1, 99))]))
    parts.append(r.choice(["ถนน", "ถ."]) + r.choice(ROADS))
    parts.append(r.choice(["แขวง", "ตำบล", "ต."]) + r.choice(SUBDISTRICTS))
    parts.append(r.choice(["เขต", "อำเภอ", "อ."]) + r.choice(SUBDISTRICTS))
    parts.append(r.choice(["จังหวัด", "จ.", ""]) + r.choice(PROVINCES))
    parts.append(digits(r, 5))
    start = r.randint(0, 2)
    end = r.randint(max(start + 2, len(parts) - 3), len(parts))
    return maybe_thai_digits(r, " ".join(parts[start:end]), 0.08)


def item_line(r):
    s = r.choice(PRODUCTS)
    if r.random() < 0.5:
        s += " " + r.choice(ENGLISH + PRODUCTS)
    if r.random() < 0.5:
        s += f" {r.randint(1, 500)} {r.choice(UNITS)}"
    if r.random() < 0.6:
        s += " " + amount(r)
    return s


def labelled(r):
    label = r.choice(LABELS)
    value = r.choice([invoice_number, date, tax_id, amount, phone, company, lambda r: r.choice(PROVINCES)])(r)
    sep = r.choice([" ", " : ", ": ", " ", "  "])
    return label + sep + value


def person(r):
    return r.choice(TITLES) + r.choice(PEOPLE) + " " + r.choice(PEOPLE)


def english_line(r):
    n = r.randint(1, 6)
    words = [r.choice(ENGLISH) for _ in range(n)]
    words = [w.upper() if r.random() < 0.2 else w for w in words]
    if r.random() < 0.4:
        words.append(r.choice([invoice_number, date, amount, phone])(r))
    return " ".join(words)


def english_sentence(r):
    """Running English: mostly lower-case words, a capital now and then, some numbers."""
    words = []
    for _ in range(r.randint(2, 8)):
        k = r.random()
        if k < 0.75:
            words.append(r.choice(ENGLISH_COMMON))
        elif k < 0.9:
            words.append(r.choice(ENGLISH_COMMON + ENGLISH).capitalize())
        else:
            words.append(str(r.randint(0, 99999)))
    return " ".join(words)


def latin_nonsense(r):
    """Random letters, so that every Latin letter is seen in every neighbourhood."""
    lower, upper = "abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
    words = []
    for _ in range(r.randint(1, 6)):
        n = r.randint(1, 10)
        k = r.random()
        if k < 0.6:
            w = "".join(r.choice(lower) for _ in range(n))
        elif k < 0.8:
            w = r.choice(upper) + "".join(r.choice(lower) for _ in range(n - 1))
        else:
            w = "".join(r.choice(upper + lower + "0123456789") for _ in range(n))
        words.append(w)
    return " ".join(words)


def symbols_line(r):
    pool = "!\"#$%&'()*+,-./:;<=>?@[\\]^_`{|}~" + charset.EXTRA_SYMBOLS
    words = []
    for _ in range(r.randint(1, 5)):
        k = r.random()
        if k < 0.4:
            words.append("".join(r.choice(pool) for _ in range(r.randint(1, 3))))
        elif k < 0.7:
            words.append(r.choice(ENGLISH))
        else:
            words.append(r.choice(THAI_WORDS + LABELS))
    return r.choice(["", " "]).join(words)


def thai_sentence(r):
    pool = THAI_WORDS + LABELS + PRODUCTS + NAME_PARTS
    n = r.randint(1, 6)
    words = []
    for _ in range(n):
        words.append(thai_nonsense(r) if r.random() < 0.25 else r.choice(pool))
    joiner = r.choice(["", " ", ""])
    return joiner.join(words)


# Lines that stress the readings that cost whole fields: marks that look alike above and below the
# consonants, look-alike consonants, the separators of amounts, dates, numbers and times, '%', the
# thanthakhat, and tax ids beside their labels. Drawn only for training (`focus_line`), so the
# evaluation sets of `random_line` stay as they were.
LOOK_ALIKE = {"\u0e31": "\u0e49", "\u0e49": "\u0e31", "\u0e35": "\u0e37", "\u0e37": "\u0e35",
              "\u0e38": "\u0e39", "\u0e39": "\u0e38", "\u0e02": "\u0e0a", "\u0e0a": "\u0e02",
              "\u0e15": "\u0e14", "\u0e14": "\u0e15", "\u0e1a": "\u0e1b", "\u0e1b": "\u0e1a",
              "\u0e0b": "\u0e0a", "\u0e4c": "\u0e49"}
THANTHAKHAT_WORDS = """แฟกซ์ แม็กซ์ เท็กซ์ ศักดิ์ สิทธิ์ ลิขสิทธิ์ ฤทธิ์ กษัตริย์ ซอฟต์แวร์ คอมพิวเตอร์ เซ็นเตอร์ ทรัพย์
จันทร์ การ์ด พิมพ์ ปริ้นท์ สติ๊กเกอร์ ซีเมนต์ แอร์ ไลฟ์ ออฟฟิศ อินเทอร์เน็ต โทรศัพท์ อีเมล์ เบอร์ ฟิล์ม
โน้ตบุ๊ก สปอร์ต ดีเซล บาร์โค้ด เอ็กซ์เพรส ไฟเบอร์ สวิตช์ แพ็กเกจ เมาส์ ไมโครซอฟท์ ออนไลน์ ซัพพลาย ดิจิทัล
พาร์ท ฮาร์ดดิสก์ เซอร์วิส อิเล็กทรอนิกส์ โลจิสติกส์ เฮ้าส์ ไซซ์ ซ์ ช์ ดิ์ ดิ้ ธิ์ ติ์ ตร์ ทร์ นต์ ลย์""".split()
STRAY_MARK_WORDS = """บริษัท เลขที่ เลขที่ใบกำกับ ที่อยู่ ผู้ซื้อ ผู้ขาย ถนน แขวง เขต ตำบล จำกัด มหาชน สาขา รวม บาท
ยอดรวม ภาษี สำนักงานใหญ่ สินค้า รายการ จำนวน ราคา หน่วย วันที่ เลขประจำตัว ผู้เสียภาษี กรุงเทพ""".split()
TAX_ID_LABELS = ["Tax ID", "TAX ID", "Tax ID.", "Tax ID No.", "TAX ID NO.", "Tax Id", "ID No.", "ID", "Tax I.D.",
                 "เลขประจำตัวผู้เสียภาษี", "เลขประจำตัวผู้เสียภาษีอากร", "เลขที่ผู้เสียภาษี", "เลขประจำตัว",
                 "เลขประจำตัวผู้เสียภาษี / Tax ID", "เลขประจำตัวผู้เสียภาษีอากร (Tax ID)"]


def _marks_sound(word):
    """No run of marks holding two tone marks or two vowels above, which no font draws apart."""
    runs = re.findall("[\u0e31\u0e34-\u0e3a\u0e47-\u0e4e]+", word)
    for run in runs:
        if sum(1 for c in run if "\u0e48" <= c <= "\u0e4c") > 1:
            return False
        if sum(1 for c in run if c == "\u0e31" or "\u0e34" <= c <= "\u0e37" or c == "\u0e47") > 1:
            return False
    return True


# The exchanges read wrong most often (ั read as ้, ื as ี, ุ/ู): a twin exchanges one of these first
# when the word holds one, more often than its share of the word's look-alikes would give.
FREQUENT_LOOK_ALIKES = "\u0e31\u0e49\u0e35\u0e37\u0e38\u0e39"


def look_alike_twin(r, word):
    """`word` with one look-alike mark or consonant exchanged for its partner, or None."""
    spots = [i for i, c in enumerate(word) if c in LOOK_ALIKE]
    r.shuffle(spots)
    if r.random() < 0.6:
        spots.sort(key=lambda i: word[i] not in FREQUENT_LOOK_ALIKES)
    for i in spots:
        twin = charset.normalize(word[:i] + LOOK_ALIKE[word[i]] + word[i + 1:])
        if twin != word and _marks_sound(twin):
            return twin
    return None


def minimal_pairs(r):
    """Words beside their twins that differ by one look-alike mark or consonant ('ตัว ต้ว')."""
    pool = THAI_WORDS + LABELS + PRODUCTS + NAME_PARTS + PEOPLE + SUBDISTRICTS + THANTHAKHAT_WORDS
    words = []
    while len(words) < r.randint(2, 6):
        w = charset.normalize(r.choice(pool) if r.random() < 0.7 else thai_nonsense(r))
        twin = look_alike_twin(r, w)
        if twin is None:
            continue
        words += [w, twin] if r.random() < 0.5 else [twin, w]
    return r.choice([" ", " ", "", "  "]).join(words)


def money(r):
    """An amount with a thousands comma and two decimals, trailing zeros common ('1,380.00', '9.00')."""
    v = r.choice([r.randint(0, 99), r.randint(100, 9999), r.randint(1000, 999999), r.randint(10 ** 6, 10 ** 8)])
    cents = r.choice([0, 0, r.choice([10, 20, 50, 80, 90]), r.randint(0, 99)])
    return f"{v:,}.{cents:02d}"


def amounts_line(r):
    parts = []
    for _ in range(r.randint(1, 4)):
        k = r.random()
        if k < 0.5:
            parts.append(money(r))
        elif k < 0.7:
            parts.append(r.choice(["รวม", "รวมเงิน", "ยอดรวม", "ภาษีมูลค่าเพิ่ม", "ส่วนลด", "Total", "Amount",
                                   "VAT 7%", "ราคา", "จำนวนเงิน", "ยอดสุทธิ", "Sub Total"]) + r.choice([" ", " : "])
                         + money(r))
        elif k < 0.85:
            parts.append(str(r.randint(1, 500)) + " " + r.choice(UNITS))
        else:
            parts.append(money(r) + r.choice([" บาท", " THB", ""]))
    return maybe_thai_digits(r, " ".join(parts), 0.05)


def slashes_line(r):
    """Dates, document numbers and addresses written with '/'."""
    be = r.randint(2540, 2575)
    ce = be - 543
    k = r.random()
    if k < 0.35:
        day, m = r.randint(1, 31), r.randint(1, 12)
        d = r.choice([f"{day:02d}/{m:02d}/{r.choice([be, ce])}", f"{day}/{m}/{r.choice([be, ce, be % 100])}"])
        s = r.choice(["วันที่ ", "Date ", "ลงวันที่ ", "ครบกำหนด ", "Date: ", ""]) + d
    elif k < 0.7:
        pre = r.choice(["IV", "INV", "TI", "RE", "SO", "PO", "BL", "", "HO", "TX"])
        s = r.choice(["เลขที่ ", "No. ", "Invoice No. ", "เลขที่ใบกำกับ ", "Ref. ", ""]) + pre +             r.choice([f"{digits(r, r.randint(2, 4))}/{digits(r, r.randint(2, 6))}",
                      f"{r.choice([be, ce])}/{digits(r, r.randint(3, 5))}",
                      f"{digits(r, 2)}/{digits(r, 2)}-{digits(r, 4)}"])
    else:
        s = f"{r.randint(1, 999)}/{r.randint(1, 999)} " + r.choice(["หมู่ ", "ม.", "ถนน", "ซอย ", ""]) +             str(r.randint(1, 20))
    if r.random() < 0.3:
        s += " " + r.choice(LABELS)
    # Of the slashes lost on held-out lines, most stood between Thai digits ('๒๐/๑๑/๔๐').
    return maybe_thai_digits(r, s, 0.3)


PUNCTUATION_AROUND_COMMAS = ",.-;:'\"[]()/"


def commas_line(r):
    """Commas where they cost a field: after 'Co.', between the items of a list, inside amounts beside
    brackets and signs, and hard against other punctuation ('Co., Ltd.', '(1,380.00)', '[,-.')."""
    parts = []
    for _ in range(r.randint(1, 3)):
        k = r.random()
        if k < 0.3:
            parts.append(company_en(r) if r.random() < 0.5 else
                         r.choice(ENGLISH).capitalize() + r.choice([" Co., Ltd.", " Co.,Ltd.", " CO., LTD.", " Co.,"]))
        elif k < 0.5:
            parts.append(r.choice([", ", ","]).join(r.choice(THAI_WORDS + PRODUCTS + ENGLISH)
                                                   for _ in range(r.randint(2, 4))))
        elif k < 0.8:
            parts.append(r.choice(["(", "[", "-", "฿", "", "*"]) + money(r) + r.choice([")", "]", ",", ".-", "", "*"]))
        else:
            around = ["".join(r.choice(PUNCTUATION_AROUND_COMMAS) for _ in range(r.randint(1, 2))) for _ in range(2)]
            parts.append(",".join(around))
    return maybe_thai_digits(r, " ".join(parts), 0.05)


def times_line(r):
    h, m, sec = r.randint(0, 23), r.randint(0, 59), r.randint(0, 59)
    t = r.choice([f"{h:02d}:{m:02d}", f"{h}:{m:02d}", f"{h:02d}:{m:02d}:{sec:02d}"])
    before = r.choice(["เวลา ", "Time ", "Time: ", "", "วันที่ " + date(r) + " เวลา ", date(r) + " "])
    return maybe_thai_digits(r, before + t + r.choice(["", " น.", " น.", " AM", " PM"]), 0.05)


def tax_id_line(r):
    label = r.choice(TAX_ID_LABELS)
    d = digits(r, 13)
    value = r.choice([d, d, f"{d[0]}-{d[1:5]}-{d[5:10]}-{d[10:12]}-{d[12]}",
                      f"{d[0]} {d[1:5]} {d[5:10]} {d[10:12]} {d[12]}", " ".join(d)])
    s = label + r.choice([" ", " : ", ": ", "  "]) + value
    if r.random() < 0.3:
        s += " " + r.choice(["สำนักงานใหญ่", "สาขาที่ " + digits(r, 5), "Head Office", "Branch " + digits(r, 5)])
    return s


def percent_line(r):
    p = r.choice(["3", "7", "1", "5", "10", "15", "2", "0", "7.00", "3.00", "1.5", str(r.randint(1, 100))])
    sp = r.choice(["", "", " "])
    label = r.choice(["ภาษีหัก ณ ที่จ่าย", "หัก ณ ที่จ่าย", "VAT", "ภาษีมูลค่าเพิ่ม", "ส่วนลด", "Discount",
                      "WHT", "อัตรา", "ภาษี", "Withholding Tax", ""])
    s = (label + " " if label else "") + p + sp + "%"
    if r.random() < 0.6:
        s += " " + money(r)
    return maybe_thai_digits(r, s, 0.05)


def thanthakhat_line(r):
    words = [r.choice(THANTHAKHAT_WORDS) if r.random() < 0.6 else r.choice(PRODUCTS + NAME_PARTS)
             for _ in range(r.randint(1, 5))]
    if r.random() < 0.3:
        words.append(r.choice(["โทรสาร", "แฟกซ์", "Fax", "โทร"]) + " " + phone(r))
    return r.choice([" ", ""]).join(words)


def stray_mark_line(r):
    """Words in which a stray mark is easily read after a consonant ('บริษัท', 'เลขที่')."""
    words = [r.choice(STRAY_MARK_WORDS) for _ in range(r.randint(1, 4))]
    if r.random() < 0.5:
        words.append(r.choice([invoice_number, tax_id, date])(r))
    return " ".join(words)


# Words with a tone mark above an upper vowel or above sara am's nikhahit: the highest marks of a line,
# which a tight detector box cuts first ('น้ำดื่ม' read as 'นำดืม').
STACKED_MARK_WORDS = """น้ำ น้ำดื่ม ดื่ม ที่ ชื่อ ซื้อ ผู้ซื้อ พื้นที่ เครื่อง เครื่องดื่ม ตั้ง ตั้งแต่ สั่ง สั่งซื้อ นั่ง ทั้ง ทั้งหมด
ครั้ง ค่ำ ช้ำ ซ้ำ ย้ำ ล้ำ ทำซ้ำ ลื่น ตื่น คืน มื้อ เนื้อ เสื้อ เพื่อ เมื่อ เชื่อม หนึ่ง ถึง ซึ่ง พึ่ง มั่น หมั่น
กั้น สั้น ปั้ม ปั๊ม ตั๋ว จั๊ก ที่อยู่ ที่ตั้ง ชื่อลูกค้า ผู้ซื้อสินค้า น้ำมัน น้ำแข็ง น้ำประปา ค่าน้ำ ค่าน้ำมัน""".split()


def stacked_marks_line(r):
    """Words whose marks stand highest above the consonants, among products, units and amounts."""
    words = [r.choice(STACKED_MARK_WORDS) if r.random() < 0.6 else r.choice(PRODUCTS + STRAY_MARK_WORDS)
             for _ in range(r.randint(1, 5))]
    if r.random() < 0.4:
        words.append(str(r.randint(1, 600)) + " " + r.choice(UNITS + ["มล.", "ลิตร", "ขวด"]))
    if r.random() < 0.3:
        words.append(money(r))
    return r.choice([" ", " ", ""]).join(words)


# The labels by which the document analysis finds a field, each with the kind of value printed after it: a label
# read wrong ('รวมเป็นเงิน' as 'รวมเปินเงิน') leaves its value unclaimed, so the field is lost or taken from elsewhere.
# Tax ids and their labels come from `tax_id_line`.
FIELD_LABELS = {
    "money": """รวมเป็นเงิน มูลค่าสินค้า มูลค่าก่อนภาษี ราคาก่อนภาษี ราคาหลังหักส่วนลด ยอดก่อนภาษี มูลค่าที่คำนวณภาษี
มูลค่าไม่รวมภาษี ภาษีมูลค่าเพิ่ม รวมทั้งสิ้น ยอดรวมสุทธิ จำนวนเงินรวม จำนวนเงินรวมทั้งสิ้น ยอดเงินสุทธิ ยอดชำระ
รวมเงิน รวมภาษีมูลค่าเพิ่มแล้ว ราคารวมภาษี""".split(),
    "date": "วันที่ ลงวันที่ วันครบกำหนด ครบกำหนดชำระ กำหนดชำระ ชำระภายใน".split(),
    "number": "เลขที่ เลขที่ใบกำกับภาษี ใบกำกับภาษีเลขที่ เลขที่ใบเสร็จ เลขที่เอกสาร".split(),
    "party": "ผู้ซื้อ ชื่อผู้ซื้อ ชื่อลูกค้า ลูกค้า ขายให้ ผู้ขาย ชื่อผู้ขาย".split(),
}
FIELD_VALUES = {
    "money": lambda r: money(r) + r.choice(["", "", " บาท"]),
    "date": date,
    "number": invoice_number,
    "party": company,
}


def field_label_line(r):
    """A label the document analysis looks for, then its value, as invoices print them."""
    kind = r.choice(list(FIELD_LABELS))
    label = r.choice(FIELD_LABELS[kind])
    if kind == "money" and label == "ภาษีมูลค่าเพิ่ม" and r.random() < 0.5:
        label += r.choice([" 7%", " 7 %", " 7.00%"])
    return label + r.choice([" ", " ", ": ", " : ", "  "]) + FIELD_VALUES[kind](r)


FOCUS_GENERATORS = [
    (minimal_pairs, 26), (amounts_line, 14), (slashes_line, 15), (times_line, 8), (tax_id_line, 12),
    (percent_line, 10), (thanthakhat_line, 10), (stray_mark_line, 8), (stacked_marks_line, 10),
    (field_label_line, 12), (commas_line, 10),
]
_FOCUS_FUNCS = [g for g, _ in FOCUS_GENERATORS]
_FOCUS_WEIGHTS = [w for _, w in FOCUS_GENERATORS]


def focus_line(r, max_chars=70):
    """A normalised training line that stresses the costly confusions."""
    while True:
        line = charset.normalize(r.choices(_FOCUS_FUNCS, _FOCUS_WEIGHTS)[0](r))
        if len(line) > max_chars:
            cut = line.rfind(" ", 0, max_chars)
            line = charset.normalize(line[: cut if cut > 5 else max_chars])
        if line and charset.encode(line) is not None:
            return line


# The titles of the documents an office receives; the commonest three are listed twice.
DOCUMENT_TITLES = """ใบกำกับภาษี ใบเสร็จรับเงิน ใบส่งของ ใบส่งสินค้า ใบแจ้งหนี้ ใบวางบิล ใบสั่งซื้อ ใบเสนอราคา
ใบลดหนี้ ใบเพิ่มหนี้ ใบกำกับภาษีอย่างย่อ ใบกำกับภาษีเต็มรูป ใบรับสินค้า ใบกำกับภาษี ใบเสร็จรับเงิน ใบแจ้งหนี้""".split()
DOCUMENT_TITLES_EN = ["TAX INVOICE", "RECEIPT", "INVOICE", "DELIVERY ORDER", "BILLING NOTE", "PURCHASE ORDER",
                      "QUOTATION", "CREDIT NOTE", "DEBIT NOTE", "Tax Invoice", "Receipt", "Invoice", "Delivery Order"]
TITLE_MARKS = ["ต้นฉบับ", "สำเนา", "ORIGINAL", "COPY", "(ต้นฉบับ)", "(สำเนา)"]


def title_word(r, varied_share):
    """One part of a title line: a document's title or, `varied_share` of the time, other Thai words of an
    invoice or random syllables, lest the few titles' spellings (the many 'ซื้อ') teach the model a tone mark
    over any 'ื'. The draw is made only when the share is not zero, so that the earlier rounds' lines are drawn
    as they were."""
    if varied_share > 0 and r.random() < varied_share:
        return r.choice([r.choice(PRODUCTS), r.choice(LABELS), thai_nonsense(r), r.choice(THAI_WORDS) + r.choice(THAI_WORDS)])
    return r.choice(DOCUMENT_TITLES_EN) if r.random() < 0.15 else r.choice(DOCUMENT_TITLES)


def title_line(r, varied_share=0.0):
    """A document's title as it stands at the top of a page: one or two or three titles joined by a slash,
    the slash often set between two Thai words ('ใบกำกับภาษี/ใบเสร็จรับเงิน'), where the invoice lines
    of the focus set rarely put one; sometimes with the English title or the copy's mark. `varied_share` of
    the parts are other words (`title_word`)."""
    count = r.choices([1, 2, 3], [3, 6, 1])[0]
    titles = []
    while len(titles) < count:
        t = title_word(r, varied_share)
        if t not in titles:
            titles.append(t)
    joint = r.choices(["/", " / ", "/ ", " /"], [7, 2, 0.5, 0.5])[0]
    line = joint.join(titles)
    if r.random() < 0.15:
        line = r.choice([line + " " + r.choice(TITLE_MARKS), r.choice(TITLE_MARKS) + " " + line])
    return line


def boxed_tax_id(r):
    """The 13 digits of a tax id as forms print them, each in its own box: the digits spaced out."""
    return maybe_thai_digits(r, " ".join(digits(r, 13)), 0.05)


GENERATORS = [
    (labelled, 14), (company, 8), (company_en, 3), (address, 12), (item_line, 8), (date, 4),
    (tax_id, 3), (amount, 3), (invoice_number, 2), (person, 3), (english_line, 8), (symbols_line, 3),
    (thai_sentence, 14), (lambda r: r.choice(LABELS), 5), (thai_nonsense, 6),
    (lambda r: "ใบกำกับภาษี เลขที่ " + invoice_number(r), 2), (amount_in_words, 5),
    (english_sentence, 6), (latin_nonsense, 5),
]
_FUNCS = [g for g, _ in GENERATORS]
_WEIGHTS = [w for _, w in GENERATORS]


def random_line(r, max_chars=70):
    """A normalised line whose characters are all in the dictionary."""
    while True:
        line = r.choices(_FUNCS, _WEIGHTS)[0](r)
        if r.random() < 0.25:
            line = line + " " + r.choices(_FUNCS, _WEIGHTS)[0](r)
        line = charset.normalize(line)
        if len(line) > max_chars:
            cut = line.rfind(" ", 0, max_chars)
            line = charset.normalize(line[: cut if cut > 5 else max_chars])
        if line and charset.encode(line) is not None:
            return line


if __name__ == "__main__":
    rr = random.Random(1)
    for _ in range(40):
        print(random_line(rr))
