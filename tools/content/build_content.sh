#!/bin/sh
# Regenerates the whole default content set from the authored texts under content/src:
# documents and category files, narration and lyrics, music, pictures and frames, route
# objects, 3D models, country shapes and overlays, UI icons, the contact sheet.
# Every step skips outputs that are up to date, so a second run changes nothing. Run from
# anywhere; as root, missing Debian packages are installed with apt-get.
set -eu
cd "$(dirname "$0")"

need=""
have() { command -v "$1" >/dev/null 2>&1; }
have node || need="$need nodejs npm"
have espeak-ng || need="$need espeak-ng"
# The English voice: festival with the HTS voice, which sounds far kinder than espeak's.
have text2wave || need="$need festival"
[ -d /usr/share/festival/voices/us/cmu_us_slt_arctic_hts ] || need="$need festvox-us-slt-hts"
have lame || need="$need lame"
have mpg123 || need="$need mpg123"
have sox || need="$need sox"
have rsvg-convert || need="$need librsvg2-bin"
have pngquant || need="$need pngquant"
have fluidsynth || need="$need fluidsynth"
[ -f /usr/share/sounds/sf2/FluidR3_GM.sf2 ] || need="$need fluid-soundfont-gm"
[ -f /usr/share/marble/data/placemarks/cityplacemarks.cache ] || need="$need marble-qt-data"
# Pictures and the contact sheet draw their labels in the UI font, through fontconfig.
[ -f /usr/share/fonts/truetype/wqy/wqy-microhei.ttc ] || need="$need fonts-wqy-microhei"
if [ -n "$need" ]; then
  if [ "$(id -u)" = 0 ]; then
    echo "build_content: installing$need"
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $need >/dev/null
  else
    echo "build_content: missing Debian packages:$need" >&2
    exit 1
  fi
fi
[ -d node_modules/pinyin-pro ] || npm ci --no-audit --no-fund --loglevel=error

node make_country_table.js
node build_documents.js           # refuses Chinese readings nobody has reviewed, naming them
python3 narrate.py
python3 reading_check.py
node build_documents.js          # again, now with the measured narration lengths
python3 make_routes.py
python3 make_pictures.py
python3 make_music.py
python3 make_models.py
[ -d ../outlines/node_modules/world-atlas ] || (cd ../outlines && npm ci --no-audit --no-fund --loglevel=error)
node ../outlines/build_outlines.mjs
python3 ../../content/ui/make_ui_icons.py   # after make_pictures.py, which clears pictures/ui of others' files

# The UI font is not copied into content/: the renderer reads it from the Debian package
# (fonts-wqy-microhei), or from data/fonts/default.ttc where a platform packages its own.

python3 make_credits.py           # the credits panel lists the rows of content/SOURCES.md
python3 make_contact_sheet.py
du -sh ../../content/audioAndlrc ../../content/pictures ../../content/models ../../content/outlines ../../content/documents | sed 's/^/build_content: /'
