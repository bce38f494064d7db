#!/usr/bin/env bash
# Lays out the user-data folder (found as the program finds it: the XDG
# Documents folder, else ~/Documents, plus "SORVANE SCANNER") with the data
# files the program reads from it, each copied only when it is missing there,
# never over a file the user has edited, and makes the folders the program
# writes into. The start command runs it before the program; it needs no
# build. Prints the folder it laid out.
set -euo pipefail
data="$(cd "$(dirname "$0")/../data" && pwd)"

documents=${XDG_DOCUMENTS_DIR:-}
dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
if [[ "$documents" != /* ]] && [ -f "$dirs" ]; then
  documents=$(sed -n 's/^XDG_DOCUMENTS_DIR="\(.*\)"\r\{0,1\}$/\1/p' "$dirs" | head -n 1)
  documents=${documents/#\$HOME/$HOME}
  # A Documents entry equal to the home folder means "disabled".
  if [[ "$documents" != /* ]] || [ "${documents%/}" = "${HOME%/}" ]; then documents=""; fi
fi
data_folder="${documents:-$HOME/Documents}"
data_folder="${data_folder%/}/SORVANE SCANNER"

# Copies every file under data/<from> to <to> in the user-data folder,
# keeping the sub-folders, each only when it is missing there.
copy_missing() {
  local from="$data/$1" to="$data_folder/$2" file target
  mkdir -p "$to"
  while IFS= read -r -d '' file; do
    target="$to/${file#"$from"/}"
    [ -e "$target" ] && continue
    mkdir -p "$(dirname "$target")"
    cp "$file" "$target"
  done < <(find "$from" -type f -print0 | sort -z)
}

# The shader effects of Rendering > Shaders and the Help windows' pictures.
copy_missing Shaders Shaders
copy_missing Images Images
# The models that File > Recent Files starts with, and a fringe image set
# with the settings that scan it (Samples/fringe_images/*/settings.txt).
copy_missing Samples Samples
# The folders the program writes into: it makes none of them itself (only
# the camera's, the calibration's and the real-time scanner's saves make
# theirs), and says so when a write into one fails.
mkdir -p "$data_folder/CapturedImages" "$data_folder/CapturedVideos" \
  "$data_folder/Samples/calibration_images"
echo "$data_folder"
