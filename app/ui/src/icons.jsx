// Simple line icons, drawn inline on a 24 × 24 grid in the current text colour. Each takes `size` (px,
// default 16) and any attribute of an SVG element; they are hidden from assistive technology unless the
// caller labels them.

function lineIcon(shapes) {
  return function LineIcon({ size = 16, ...attributes }) {
    return (
      <svg
        width={size}
        height={size}
        viewBox="0 0 24 24"
        fill="none"
        stroke="currentColor"
        stroke-width="2"
        stroke-linecap="round"
        stroke-linejoin="round"
        aria-hidden="true"
        focusable="false"
        {...attributes}
      >
        {shapes()}
      </svg>
    );
  };
}

const fileOutline = () => (
  <>
    <path d="M14 3H7a2 2 0 0 0-2 2v14a2 2 0 0 0 2 2h10a2 2 0 0 0 2-2V8z" />
    <path d="M14 3v5h5" />
  </>
);
const folderOutline = () => <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />;
const ring = () => <circle cx="12" cy="12" r="9" />;

// A document under a scanner's corner marks, with the scan line across it.
export const IconScan = lineIcon(() => (
  <>
    <path d="M4 8V5a1 1 0 0 1 1-1h3M16 4h3a1 1 0 0 1 1 1v3M20 16v3a1 1 0 0 1-1 1h-3M8 20H5a1 1 0 0 1-1-1v-3" />
    <path d="M4 12h16" />
  </>
));
export const IconChevronRight = lineIcon(() => <path d="M9 6l6 6-6 6" />);
export const IconChevronUp = lineIcon(() => <path d="M6 15l6-6 6 6" />);
export const IconChevronDown = lineIcon(() => <path d="M6 9l6 6 6-6" />);
export const IconArrowLeft = lineIcon(() => <path d="M19 12H5M11 6l-6 6 6 6" />);
export const IconCheck = lineIcon(() => <path d="M5 12.5l4.5 4.5L19 7.5" />);
export const IconCheckCircle = lineIcon(() => (
  <>
    {ring()}
    <path d="M8 12.5l3 3 5-6" />
  </>
));
export const IconOctagonAlert = lineIcon(() => (
  <>
    <path d="M8.3 3h7.4L21 8.3v7.4L15.7 21H8.3L3 15.7V8.3z" />
    <path d="M12 8v4.5M12 16h.01" />
  </>
));
export const IconTriangleAlert = lineIcon(() => (
  <>
    <path d="M10.3 4.2L2.6 17.5a2 2 0 0 0 1.7 3h15.4a2 2 0 0 0 1.7-3L13.7 4.2a2 2 0 0 0-3.4 0z" />
    <path d="M12 9.5v4M12 17h.01" />
  </>
));
export const IconMinusCircle = lineIcon(() => (
  <>
    {ring()}
    <path d="M8 12h8" />
  </>
));
export const IconInfo = lineIcon(() => (
  <>
    {ring()}
    <path d="M12 11v5M12 8h.01" />
  </>
));
export const IconBan = lineIcon(() => (
  <>
    {ring()}
    <path d="M5.6 5.6l12.8 12.8" />
  </>
));
export const IconFile = lineIcon(fileOutline);
export const IconFileQuestion = lineIcon(() => (
  <>
    {fileOutline()}
    <path d="M10 12.5a2 2 0 1 1 2.8 1.8c-.5.3-.8.7-.8 1.2M12 18h.01" />
  </>
));
export const IconFileX = lineIcon(() => (
  <>
    {fileOutline()}
    <path d="M9.5 12.5l5 5M14.5 12.5l-5 5" />
  </>
));
export const IconFilePlus = lineIcon(() => (
  <>
    {fileOutline()}
    <path d="M12 11.5v6M9 14.5h6" />
  </>
));
export const IconFolderPlus = lineIcon(() => (
  <>
    {folderOutline()}
    <path d="M12 10v6M9 13h6" />
  </>
));
export const IconFolderOpen = lineIcon(() => (
  <path d="M3 17V7a2 2 0 0 1 2-2h4l2 2h6a2 2 0 0 1 2 2v1M3 17l2.4-5.9A2 2 0 0 1 7.3 10H21l-2.6 7.7a2 2 0 0 1-1.9 1.3H5a2 2 0 0 1-2-2z" />
));
export const IconCross = lineIcon(() => <path d="M6 6l12 12M18 6L6 18" />);
export const IconPlus = lineIcon(() => <path d="M12 5v14M5 12h14" />);
export const IconMinus = lineIcon(() => <path d="M5 12h14" />);
export const IconSearch = lineIcon(() => (
  <>
    <circle cx="11" cy="11" r="6.5" />
    <path d="M16 16l4.5 4.5" />
  </>
));
export const IconBin = lineIcon(() => (
  <path d="M4 7h16M10 11v6M14 11v6M6 7l1 12a2 2 0 0 0 2 2h6a2 2 0 0 0 2-2l1-12M9 7V4.5a1 1 0 0 1 1-1h4a1 1 0 0 1 1 1V7" />
));
export const IconUpload = lineIcon(() => <path d="M12 15V4M7 9l5-5 5 5M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4" />);
export const IconDownload = lineIcon(() => <path d="M12 4v11M7 10l5 5 5-5M4 15v4a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-4" />);
export const IconSpreadsheet = lineIcon(() => (
  <>
    <rect x="4" y="3" width="16" height="18" rx="2" />
    <path d="M4 9h16M4 15h16M10 3v18" />
  </>
));
export const IconList = lineIcon(() => <path d="M9 6h11M9 12h11M9 18h11M4.5 6h.01M4.5 12h.01M4.5 18h.01" />);
export const IconMaximize = lineIcon(() => <path d="M14 4h6v6M20 4l-7 7M10 20H4v-6M4 20l7-7" />);
export const IconShieldCheck = lineIcon(() => (
  <>
    <path d="M12 3l7 3v5c0 4.5-3 8.4-7 10-4-1.6-7-5.5-7-10V6z" />
    <path d="M9 12l2 2 4-4" />
  </>
));
export const IconUndo = lineIcon(() => <path d="M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11" />);
export const IconRotateBack = lineIcon(() => <path d="M3 12a9 9 0 1 0 2.6-6.4L3 8M3 3v5h5" />);
export const IconPencil = lineIcon(() => <path d="M4 20h4L19 9a2.8 2.8 0 0 0-4-4L4 16zM13.5 6.5l4 4" />);
export const IconInbox = lineIcon(() => (
  <path d="M3 13h5l1.5 3h5l1.5-3h5M5.5 5h13L21 13v5a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2v-5z" />
));
export const IconLoader = lineIcon(() => <path d="M21 12a9 9 0 1 1-6.2-8.6" />);
