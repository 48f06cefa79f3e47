# A temporary Orthanc (Debian's orthanc, and orthanc-dicomweb for WADO-RS) for the retrieval
# benchmarks, started as the archive tests start theirs (tests/support/OrthancServer.h): on 127.0.0.1,
# HTTP and DICOM ports chosen free at start, a temporary configuration and storage folder, HTTP
# authentication on, no remote access, no HTTP compression. It is stopped (SIGTERM, SIGKILL after 5 s)
# and its folder removed when the script exits. Sourced by bench/wado.sh, bench/dimse-get.sh and
# bench/retrieve-window.sh:
#   source "$repo/bench/orthanc.sh"
#   orthanc_start PREFIX USER PASSWORD [SETTING...]
# PREFIX names the temporary folder (/tmp/PREFIX-XXXXXX), which the caller may use for its own files;
# each SETTING is one more line of the configuration's JSON object ("StableAge": 1), and
# "$orthanc_dicomweb" and "$orthanc_peers" hold the ones the benchmarks share. Sets orthanc_work,
# orthanc_http, orthanc_dicom (the ports), orthanc_url (http://127.0.0.1:PORT) and orthanc_auth
# (USER:PASSWORD, as curl -u takes it); fails with the end
# of Orthanc's log when it stops at start or does not answer within 30 s.
#   orthanc_upload FOLDER     loads every .dcm file under FOLDER through the REST API (two at a time)

orthanc_bin=/usr/sbin/Orthanc
orthanc_plugin=/usr/share/orthanc/plugins/libOrthancDicomWeb.so
# WADO-RS and QIDO-RS at /dicom-web/.
orthanc_dicomweb="\"Plugins\": [\"$orthanc_plugin\"], \"DicomWeb\": {\"Enable\": true, \"Root\": \"/dicom-web/\"}"
# The AE title the benchmarks call, and the peers it takes C-GET from (getscu, our client).
orthanc_peers='"DicomAet": "ORTHANC", "DicomModalities": { "getscu": ["GETSCU", "127.0.0.1", 104], "calyxa": ["CALYXA", "127.0.0.1", 104] }'

orthanc_pid=
orthanc_work=

orthanc_free_port() {
  python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

orthanc_stop() {
  if [ -n "$orthanc_pid" ]; then
    kill "$orthanc_pid" 2>/dev/null || true
    for _ in $(seq 100); do kill -0 "$orthanc_pid" 2>/dev/null || break; sleep 0.05; done
    kill -9 "$orthanc_pid" 2>/dev/null || true
    wait "$orthanc_pid" 2>/dev/null || true
    orthanc_pid=
  fi
  [ -z "$orthanc_work" ] || rm -rf "$orthanc_work"
}

orthanc_log_tail() { tail -c 2000 "$orthanc_work/orthanc.log" >&2 || true; }

orthanc_start() {
  local prefix=$1 user=$2 password=$3 setting
  shift 3
  if [ ! -x "$orthanc_bin" ] || [ ! -r "$orthanc_plugin" ]; then
    echo "Orthanc is not installed (Debian packages orthanc and orthanc-dicomweb; tools/deps.sh installs them)" >&2
    exit 1
  fi
  orthanc_work=$(mktemp -d "/tmp/$prefix-XXXXXX")
  trap orthanc_stop EXIT
  orthanc_http=$(orthanc_free_port)
  orthanc_dicom=$(orthanc_free_port)
  while [ "$orthanc_dicom" = "$orthanc_http" ]; do orthanc_dicom=$(orthanc_free_port); done
  orthanc_url=http://127.0.0.1:$orthanc_http
  orthanc_auth=$user:$password
  {
    echo "{ \"Name\": \"calyxa-bench\", \"StorageDirectory\": \"$orthanc_work/db\", \"IndexDirectory\": \"$orthanc_work/db\","
    echo "  \"HttpPort\": $orthanc_http, \"DicomPort\": $orthanc_dicom, \"RemoteAccessAllowed\": false,"
    echo "  \"AuthenticationEnabled\": true, \"RegisteredUsers\": {\"$user\": \"$password\"},"
    printf '  "HttpCompressionEnabled": false'
    for setting in "$@"; do printf ',\n  %s' "$setting"; done
    printf ' }\n'
  } > "$orthanc_work/orthanc.json"
  "$orthanc_bin" "$orthanc_work/orthanc.json" > "$orthanc_work/orthanc.log" 2>&1 &
  orthanc_pid=$!
  # Ready when its REST API answers (a few seconds at most; 30 s on a loaded machine).
  for _ in $(seq 300); do
    if ! kill -0 "$orthanc_pid" 2>/dev/null; then
      echo "Orthanc stopped at start:" >&2
      orthanc_log_tail
      exit 1
    fi
    curl -sf -u "$user:$password" "$orthanc_url/system" > /dev/null && return 0
    sleep 0.1
  done
  echo "Orthanc did not answer within 30 s:" >&2
  orthanc_log_tail
  exit 1
}

orthanc_upload() {
  find "$1" -name '*.dcm' -print0 | xargs -0 -P 2 -I{} \
    curl -sf -u "$orthanc_auth" --data-binary @{} "$orthanc_url/instances" -o /dev/null
}
