# Sourced by test.sh and run.sh: installs the Debian 12 packages the build and the tests need.
calyxa_packages="cmake ninja-build g++ pkg-config libjpeg62-turbo-dev libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libgl-dev libjpeg-turbo-progs dcmtk desktop-file-utils dpkg-dev
  libopenjp2-7-dev libcharls-dev libjxl-dev libopenjph-dev zlib1g-dev
  lintian help2man appstream xdg-utils xvfb openbox xdotool libx11-dev gdb
  libdcmtk-dev qtkeychain-qt6-dev orthanc orthanc-dicomweb clang-format openssl"
# tools/make-testdata.sh and tools/make-pixel-cases.py also need GDCM's, libjxl's, OpenJPEG's and
# OpenJPH's command-line tools and pydicom.
calyxa_testdata_packages="$calyxa_packages libgdcm-tools libjxl-tools libopenjp2-tools openjph-tools python3-pydicom python3-numpy"
# The libFuzzer targets (fuzz/run.sh) need clang and its sanitizer and fuzzer runtimes.
calyxa_fuzz_packages="$calyxa_packages clang libclang-rt-14-dev"

# Installs the packages of the list given (default: calyxa_packages) that are missing.
calyxa_install_deps() {
  local missing=()
  local p
  for p in ${1:-$calyxa_packages}; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}
