#!/usr/bin/env bash
# Draws the two images of the app page from the vector sources below:
#   web/img/emblem.png  192 x 192, a round mark with alpha (favicon, about
#                       dialog, footer credit)
#   web/img/logo.webp   800 x 762, the header logo
# Needs ImageMagick (convert, with its SVG reader) and cwebp.
#   tools/make-images.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# An open book with gold pages on a night-blue disc, a star of completion
# above it, inside a double gold ring.
cat >"$tmp/emblem.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="768" height="768" viewBox="0 0 192 192">
  <circle cx="96" cy="96" r="95" fill="#071331" stroke="none"/>
  <circle cx="96" cy="90" r="84" fill="#0b1d49" stroke="none"/>
  <circle cx="96" cy="82" r="68" fill="#10265a" stroke="none"/>
  <circle cx="96" cy="74" r="48" fill="#15307a" fill-opacity="0.8" stroke="none"/>
  <circle cx="96" cy="96" r="89" fill="none" stroke="#f0c04f" stroke-width="6"/>
  <circle cx="96" cy="96" r="80" fill="none" stroke="#f0c04f" stroke-opacity="0.45" stroke-width="1.5"/>
  <g fill="#f0c04f" fill-opacity="0.55">
    <circle cx="96" cy="21" r="2.2"/><circle cx="96" cy="171" r="2.2"/>
    <circle cx="21" cy="96" r="2.2"/><circle cx="171" cy="96" r="2.2"/>
  </g>
  <!-- rays behind the star -->
  <g stroke="#f0c04f" stroke-width="2.4" stroke-linecap="round" stroke-opacity="0.8">
    <line x1="96" y1="36" x2="96" y2="28"/>
    <line x1="72" y1="46" x2="66" y2="40"/>
    <line x1="120" y1="46" x2="126" y2="40"/>
    <line x1="62" y1="68" x2="54" y2="66"/>
    <line x1="130" y1="68" x2="138" y2="66"/>
  </g>
  <!-- star -->
  <path d="M96 40 L102.5 55.5 L119 57 L106.5 68 L110.5 84 L96 75.5 L81.5 84 L85.5 68 L73 57 L89.5 55.5 Z"
        fill="#f0c04f" stroke="#fbe7ae" stroke-width="1.5" stroke-linejoin="round"/>
  <!-- open book -->
  <path d="M96 104 C84 96 64 93 44 96 L44 142 C64 139 84 141 96 149 Z" fill="#f0c04f"/>
  <path d="M96 104 C108 96 128 93 148 96 L148 142 C128 139 108 141 96 149 Z" fill="#f7d06c"/>
  <path d="M44 96 C64 93 84 96 96 104" fill="none" stroke="#fbe7ae" stroke-width="2"/>
  <path d="M148 96 C128 93 108 96 96 104" fill="none" stroke="#fbe7ae" stroke-width="2"/>
  <path d="M96 104 L96 149" stroke="#071331" stroke-width="2.5"/>
  <g fill="none" stroke="#071331" stroke-opacity="0.55" stroke-width="2" stroke-linecap="round">
    <path d="M54 108 C66 106 78 107 88 112"/>
    <path d="M54 118 C66 116 78 117 88 122"/>
    <path d="M54 128 C66 126 78 127 88 132"/>
    <path d="M138 108 C126 106 114 107 104 112"/>
    <path d="M138 118 C126 116 114 117 104 122"/>
    <path d="M138 128 C126 126 114 127 104 132"/>
  </g>
  <path d="M40 146 C62 142 84 145 96 153 C108 145 130 142 152 146" fill="none" stroke="#b98318" stroke-width="3.5" stroke-linecap="round"/>
</svg>
SVG

# The header logo: the same book and star, larger, with a crown of rays
# and a laurel arc, on a transparent ground.
cat >"$tmp/logo.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="800" height="762" viewBox="0 0 800 762">
  <circle cx="400" cy="381" r="372" fill="#071331" stroke="none"/>
  <circle cx="400" cy="360" r="330" fill="#0b1d49" stroke="none"/>
  <circle cx="400" cy="330" r="262" fill="#10265a" stroke="none"/>
  <circle cx="400" cy="300" r="180" fill="#15307a" fill-opacity="0.8" stroke="none"/>
  <circle cx="400" cy="381" r="352" fill="none" stroke="#f0c04f" stroke-width="22"/>
  <circle cx="400" cy="381" r="318" fill="none" stroke="#f0c04f" stroke-opacity="0.4" stroke-width="5"/>
  <g stroke="#f0c04f" stroke-width="12" stroke-linecap="round">
    <line x1="400" y1="110" x2="400" y2="72"/>
    <line x1="296" y1="146" x2="270" y2="116"/>
    <line x1="504" y1="146" x2="530" y2="116"/>
    <line x1="236" y1="226" x2="200" y2="210"/>
    <line x1="564" y1="226" x2="600" y2="210"/>
  </g>
  <path d="M400 130 L428 196 L498 202 L445 249 L461 317 L400 281 L339 317 L355 249 L302 202 L372 196 Z"
        fill="#f0c04f" stroke="#fbe7ae" stroke-width="6" stroke-linejoin="round"/>
  <path d="M400 400 C350 366 266 354 184 366 L184 560 C266 548 350 556 400 590 Z" fill="#f0c04f"/>
  <path d="M400 400 C450 366 534 354 616 366 L616 560 C534 548 450 556 400 590 Z" fill="#f7d06c"/>
  <path d="M184 366 C266 354 350 366 400 400" fill="none" stroke="#fbe7ae" stroke-width="8"/>
  <path d="M616 366 C534 354 450 366 400 400" fill="none" stroke="#fbe7ae" stroke-width="8"/>
  <path d="M400 400 L400 590" stroke="#071331" stroke-width="10"/>
  <g fill="none" stroke="#071331" stroke-opacity="0.55" stroke-width="8" stroke-linecap="round">
    <path d="M222 418 C272 410 322 414 364 434"/>
    <path d="M222 460 C272 452 322 456 364 476"/>
    <path d="M222 502 C272 494 322 498 364 518"/>
    <path d="M578 418 C528 410 478 414 436 434"/>
    <path d="M578 460 C528 452 478 456 436 476"/>
    <path d="M578 502 C528 494 478 498 436 518"/>
  </g>
  <path d="M166 576 C260 560 350 572 400 606 C450 572 540 560 634 576" fill="none" stroke="#b98318" stroke-width="14" stroke-linecap="round"/>
</svg>
SVG

convert -background none -density 96 "$tmp/emblem.svg" -resize 192x192 \
  \( -size 192x192 xc:none -fill white -draw 'circle 95.5,95.5 95.5,0.5' \) \
  -compose DstIn -composite -strip PNG32:web/img/emblem.png
convert -background none -density 96 "$tmp/logo.svg" -resize 800x762! -strip PNG32:"$tmp/logo.png"
cwebp -quiet -q 88 -alpha_q 100 "$tmp/logo.png" -o web/img/logo.webp
