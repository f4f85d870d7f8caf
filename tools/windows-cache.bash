# Sourced by the tools that cross-build a library for Windows once and keep it outside the
# checkout (tools/windows-qt, tools/windows-mosquitto): where it is kept, and the steps that
# make a half-built folder never pass for a finished one.

# shellcheck disable=SC2034 # what follows serves the tools that source this file
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cache="${THERMAVIK_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/thermavik}"
build_jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
toolchain="$here/cmake/mingw-w64-x86_64.cmake"
compiler=x86_64-w64-mingw32-g++-posix

# Prints the folder for NAME (e.g. qt-6.4.2-mingw-w64-static) built from what follows: its
# last part is a short hash of the source version, the options, the toolchain file and the
# compiler, so a change of any gives a folder of its own and the old one stays usable.
cache_prefix() {
  local name="$1"
  shift
  local hash
  hash="$({
    printf '%s\n' "$@"
    cat "$toolchain"
    "$compiler" --version | head -1
  } | sha256sum | cut -c1-8)"
  echo "$cache/$name-$hash"
}

# Runs the function BUILD (called with the prefix and a scratch folder) into PREFIX once,
# then prints PREFIX. A prefix counts as built only when its stamp is there, written after a
# successful install; anything else in the folder is the rest of an interrupted build and is
# removed first. The build's output goes to PREFIX.log, shown in part on failure.
build_once() {
  local prefix="$1" build="$2" what="$3"
  local stamp="$prefix/.thermavik-built" log="$prefix.log" work
  work="$cache/work/$(basename "$prefix")"
  mkdir -p "$cache"
  # One build of a prefix at a time; a second caller waits and then finds it done.
  exec 9>"$prefix.lock"
  flock 9
  if [[ -f "$stamp" ]]; then
    echo "$prefix"
    return 0
  fi
  rm -rf "$prefix" "$work"
  mkdir -p "$prefix" "$work"
  echo "Building $what into $prefix (log: $log)" >&2
  local start=$SECONDS status=0
  # A failed step must stop the build before the stamp. Bash ignores set -e in a function
  # called as a condition (with if, || or &&), so the build runs in a subshell of its own.
  set +e
  (
    set -e
    "$build" "$prefix" "$work"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [[ $status -ne 0 ]]; then
    echo "Building $what failed; the end of $log:" >&2
    tail -n 100 "$log" >&2
    echo "The scratch folder is kept for a look: $work" >&2
    return 1
  fi
  date -u +%FT%TZ >"$stamp"
  rm -rf "$work"
  echo "Built $what in $((SECONDS - start)) s" >&2
  echo "$prefix"
}

# The one-line entries of sources.list and the deb822 stanzas of *.sources, as deb-src
# lines. fetch_source keeps those of this release's suites only (bookworm, bookworm-updates,
# bookworm-security): other archives the machine lists need not carry sources.
deb_src_lines() {
  local list
  for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f "$list" ]] || continue
    awk '$1 == "deb" { $1 = "deb-src"; print }' "$list"
  done
  for list in /etc/apt/sources.list.d/*.sources; do
    [[ -f "$list" ]] || continue
    # A stanza ends at a blank line; "#" starts a comment, a space a continued field.
    awk 'function flush() {
           if (types ~ /(^| )deb( |$)/ && enabled != "no") {
             # A key given inline rather than as a file cannot go on a one-line entry.
             option = (key ~ /^\//) ? " [signed-by=" key "]" : ""
             nu = split(uris, u, " ")
             ns = split(suites, s, " ")
             for (i = 1; i <= nu; i++)
               for (j = 1; j <= ns; j++)
                 printf "deb-src%s %s %s %s\n", option, u[i], s[j], comps
           }
           types = uris = suites = comps = key = enabled = ""
         }
         /^#/ { next }
         /^[ \t]*$/ { flush(); next }
         /^[ \t]/ { next }
         {
           field = tolower($1); sub(/:$/, "", field)
           value = $0; sub(/^[^:]*:[ \t]*/, "", value)
           if (field == "types") types = value
           else if (field == "uris") uris = value
           else if (field == "suites") suites = value
           else if (field == "components") comps = value
           else if (field == "signed-by") key = value
           else if (field == "enabled") enabled = tolower(value)
         }
         END { flush() }' "$list"
  done
}

# Fetches the source of the Debian package PACKAGE at VERSION and unpacks it into DIR/PACKAGE.
# The files fetched stay in the cache, so a second unpack fetches them no more. The machine's apt
# configuration is left alone: apt reads the deb-src twins of this release's deb entries from
# a list of its own, with package lists and caches of its own. Needs dpkg-dev.
fetch_source() {
  local package="$1" version="$2" dest="$3"
  local apt_dir="$cache/apt" fetched="$cache/sources/${package}_$version" codename
  codename="$(. /etc/os-release && echo "${VERSION_CODENAME:-}")"
  if [[ -z "$codename" ]]; then
    echo "/etc/os-release names no release" >&2
    return 1
  fi
  mkdir -p "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial" "$fetched"
  deb_src_lines | awk -v release="$codename" '{
    # The suite follows the address, with the [options] set aside.
    line = $0
    sub(/\[[^]]*\][ \t]*/, "", line)
    split(line, field, " ")
    if (field[3] == release || index(field[3], release "-") == 1) print
  }' | sort -u >"$apt_dir/sources.list"
  if [[ ! -s "$apt_dir/sources.list" ]]; then
    echo "the apt sources name no deb entry for $codename" >&2
    return 1
  fi
  local apt_options=(
    -o Dir::Etc::SourceList="$apt_dir/sources.list" -o Dir::Etc::SourceParts=-
    -o Dir::State::Lists="$apt_dir/lists" -o Dir::Cache="$apt_dir/cache"
    # Run as root, apt would hand the download to its own user, who may not write here.
    -o APT::Sandbox::User="$(id -un)"
  )
  apt-get "${apt_options[@]}" -q update
  # Files already here that match the archive's checksums are not fetched again.
  (cd "$fetched" && apt-get "${apt_options[@]}" -q --download-only source "$package=$version")
  rm -rf "${dest:?}/$package"
  mkdir -p "$dest"
  # The signature cannot be checked without the maintainers' keys; apt has checked the files
  # against the archive's signed index, and dpkg-source checks them against the .dsc.
  dpkg-source -x "$fetched"/*.dsc "$dest/$package"
}

# The version of the source package behind an installed Debian package, e.g. 6.4.2+dfsg-10
# for qt6-base-dev, or failing that apt's candidate.
source_version() {
  local version
  version="$(dpkg-query -W -f='${source:Version}' "$1" 2>/dev/null || true)"
  [[ -n "$version" ]] || version="$(apt-cache policy "$1" | awk '/Candidate:/ { print $2 }')"
  if [[ -z "$version" || "$version" == "(none)" ]]; then
    echo "no version of $1 is installed or known to apt" >&2
    return 1
  fi
  echo "$version"
}

# 6.4.2+dfsg-10 -> 6.4.2
upstream_version() {
  local version="${1#*:}"
  version="${version%-*}"
  echo "${version%%+*}"
}
