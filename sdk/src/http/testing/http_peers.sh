#!/usr/bin/env bash
# Local HTTP test peers, started by the CTest fixture "http_peers" and stopped by its cleanup.
#   http_peers.sh start <dir> <free_ports tool>
#   http_peers.sh stop <dir>
# Everything lives in <dir>: a test CA and server certificates made now with the openssl tool,
# nginx (HTTP, HTTPS, HTTPS with another name's certificate, HTTPS with an untrusted
# self-signed certificate), tinyproxy (BasicAuth), dante (SOCKS4 and SOCKS5 without
# authentication) and microsocks (SOCKS5 with user and password), all on ephemeral 127.0.0.1
# ports, with their configs, logs and pid files. The packaged services and their folders are never used.
# Tests find the peers in <dir>/peers.json (and the same facts as KEY=VALUE in peers.env).
# SONVEX_PEERS_TLS13_SUITE=<name>: the HTTPS port speaks only TLS 1.3 with that suite (so every
# client gets the same cipher, as the benchmark wants) and logs each request's protocol and
# cipher to <dir>/tls.log.
set -euo pipefail

cmd=${1:?start or stop}
dir=${2:?peer folder}

# A daemon's parent may be an init that never reaps it, so a zombie counts as gone.
alive() {
  local state
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [[ $state != Z* ]]
}

stop_pid_file() {
  local file=$1 pid
  [[ -s $file ]] || return 0
  pid=$(<"$file")
  if alive "$pid"; then
    kill -TERM "$pid" 2>/dev/null || true
    for _ in $(seq 50); do
      alive "$pid" || break
      sleep 0.1
    done
    alive "$pid" && kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$file"
}

# dante's children outlive their parent for a moment; wait for those that were there.
stop_dante() {
  local file=$dir/danted.pid children pid
  [[ -s $file ]] || return 0
  children=$(ps -o pid= --ppid "$(<"$file")" 2>/dev/null || true)
  stop_pid_file "$file"
  for pid in $children; do
    for _ in $(seq 50); do
      alive "$pid" || continue 2
      sleep 0.1
    done
    kill -TERM "$pid" 2>/dev/null || true
  done
}

stop_all() {
  stop_pid_file "$dir/nginx.pid"
  stop_pid_file "$dir/tinyproxy.pid"
  stop_dante
  stop_pid_file "$dir/microsocks.pid"
}

if [[ $cmd == stop ]]; then
  stop_all
  exit 0
fi
[[ $cmd == start ]] || { echo "usage: $0 start|stop <dir> [free_ports]" >&2; exit 2; }
free_ports=${3:?free_ports tool}

mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
stop_all
rm -f "$dir/peers.json" "$dir/peers.env"
mkdir -p "$dir/pki" "$dir/www/files" "$dir/www/gzip" "$dir/www/coded" "$dir/tmp"

# --- test CA and certificates (RSA-2048, SHA-256) ---
pki=$dir/pki
make_ext() {  # <file> <subjectAltName>
  cat >"$1" <<EXT
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature,keyEncipherment
extendedKeyUsage=serverAuth
subjectAltName=$2
EXT
}
openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 30 -subj "/CN=Sonvex Test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
issue() {  # <name> <CN> <subjectAltName>
  make_ext "$pki/$1.ext" "$3"
  openssl req -newkey rsa:2048 -sha256 -nodes -subj "/CN=$2" \
    -keyout "$pki/$1.key" -out "$pki/$1.csr" 2>/dev/null
  openssl x509 -req -sha256 -days 30 -in "$pki/$1.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" \
    -set_serial "0x$(openssl rand -hex 8)" -extfile "$pki/$1.ext" -out "$pki/$1.pem" 2>/dev/null
}
issue localhost localhost "DNS:localhost,IP:127.0.0.1"
issue other other.invalid "DNS:other.invalid"
openssl req -x509 -newkey rsa:2048 -sha256 -nodes -days 30 -subj "/CN=localhost" \
  -addext "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  -keyout "$pki/selfsigned.key" -out "$pki/selfsigned.pem" 2>/dev/null

# --- served files ---
www=$dir/www
printf 'small file served by the test peers\n' >"$www/files/small.txt"
[[ -s $www/files/big.bin && $(stat -c %s "$www/files/big.bin") == 104857600 ]] ||
  head -c 104857600 /dev/urandom >"$www/files/big.bin"
for i in $(seq 2000); do echo "line $i of a text that compresses well"; done >"$www/gzip/text.txt"
# Bodies with a content coding of their own: precompressed, brotli-labelled, corrupt, a bomb.
gzip -9 -n -c "$www/gzip/text.txt" >"$www/coded/static.txt.gz"
cp "$www/gzip/text.txt" "$www/coded/static.txt"
head -c 4096 "$www/gzip/text.txt" >"$www/coded/text.br"
{ head -c 10 "$www/coded/static.txt.gz"; head -c 2000 /dev/urandom; } >"$www/coded/corrupt.gz"
[[ -s $www/coded/bomb.gz ]] || head -c 209715200 /dev/zero | gzip -9 -n >"$www/coded/bomb.gz"
big_sha=$(sha256sum "$www/files/big.bin" | cut -d' ' -f1)
small_sha=$(sha256sum "$www/files/small.txt" | cut -d' ' -f1)
text_sha=$(sha256sum "$www/gzip/text.txt" | cut -d' ' -f1)

# --- nginx ---
write_nginx_conf() {  # ports: http https wrong selfsigned
  local user_line="" pinned_tls=""
  if [[ -n ${SONVEX_PEERS_TLS13_SUITE:-} ]]; then
    [[ $SONVEX_PEERS_TLS13_SUITE =~ ^TLS_[A-Z0-9_]+$ ]] ||
      { echo "peers: SONVEX_PEERS_TLS13_SUITE is no TLS 1.3 suite name" >&2; exit 2; }
    pinned_tls="ssl_protocols TLSv1.3; ssl_conf_command Ciphersuites $SONVEX_PEERS_TLS13_SUITE;
           access_log $dir/tls.log tls;"
  fi
  # As root nginx would hand its workers to "nobody"; keep the invoking user instead.
  if [[ $(id -u) == 0 ]]; then user_line="user $(id -un) $(id -gn);"; fi
  {
    echo "load_module /usr/lib/nginx/modules/ngx_http_echo_module.so;"
    echo "$user_line"
    cat <<CONF
worker_processes 1;
pid $dir/nginx.pid;
lock_file $dir/nginx.lock;
error_log $dir/nginx-error.log warn;
events { worker_connections 256; }
http {
  access_log $dir/nginx-access.log;
  log_format collect '\$host|\$request_uri|\$http_user_agent|\$http_cache_control';
  log_format tls '\$ssl_protocol \$ssl_cipher';
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  client_body_buffer_size 1m;
  types { text/plain txt; application/octet-stream bin; }
  default_type application/octet-stream;
  gzip on;
  gzip_types text/plain;
  gzip_min_length 1;
  gzip_proxied any;
  ssl_protocols TLSv1.2 TLSv1.3;
  server { listen 127.0.0.1:$1; root $www; include $dir/locations.conf; }
  server { listen 127.0.0.1:$2 ssl; root $www; include $dir/locations.conf;
           ssl_certificate $pki/localhost.pem; ssl_certificate_key $pki/localhost.key;
           $pinned_tls }
  server { listen 127.0.0.1:$3 ssl; root $www; include $dir/locations.conf;
           ssl_certificate $pki/other.pem; ssl_certificate_key $pki/other.key; }
  server { listen 127.0.0.1:$4 ssl; root $www; include $dir/locations.conf;
           ssl_certificate $pki/selfsigned.pem; ssl_certificate_key $pki/selfsigned.key; }
}
CONF
  } >"$dir/nginx.conf"
}

{
  echo 'location /files/ { gzip off; }'
  echo "location = /collect { access_log $dir/collect.log collect; return 204; }"
  echo 'location /gzip/ { }'
  echo 'location = /echo { echo_read_request_body; echo -n $echo_client_request_headers; }'
  echo 'location = /echo-body { echo_read_request_body; echo -n $request_body; }'
  echo 'location = /cookies { add_header Set-Cookie "a=1; Path=/"; add_header Set-Cookie "b=2; HttpOnly";'
  echo '  add_header Set-Cookie "c=3"; return 200 "cookies\n"; }'
  echo 'location = /redirect/0 { return 302 /files/small.txt; }'
  for i in 1 2 3 4 5 6 7 8 9 10 11 12; do
    echo "location = /redirect/$i { return 302 /redirect/$((i - 1)); }"
  done
  echo 'location = /moved/3 { return 301 /moved/2; }'
  echo 'location = /moved/2 { return 301 /moved/1; }'
  echo 'location = /moved/1 { return 301 /files/small.txt; }'
  echo 'location = /relative/a/b { absolute_redirect off; return 302 "../../files/small.txt"; }'
  echo 'location = /to-file { return 302 "file://$document_root/files/small.txt"; }'
  echo 'location = /coded/static.txt { gzip off; gzip_static on; }'
  echo 'location /gzip-static/ { gzip off; gzip_static on; }'
  echo 'location = /coded/text.br { gzip off; default_type text/plain; add_header Content-Encoding br; }'
  echo 'location ~ ^/coded/.*[.]gz$ { gzip off; default_type text/plain; add_header Content-Encoding gzip; }'
  for code in 302 303 307; do echo "location = /moved/echo-body-$code { return $code /echo-body; }"; done
  echo 'location = /moved/echo { return 302 /echo; }'
  echo 'location = /redirect/loop { return 302 /redirect/loop; }'
  echo 'location = /redirect/absolute { return 301 $scheme://127.0.0.1:$server_port/files/small.txt; }'
  for s in 204 400 401 403 404 500 503; do
    echo "location = /status/$s { return $s; }"
  done
} >"$dir/locations.conf"

# --- tinyproxy (an HTTP proxy with BasicAuth) ---
proxy_user=sonvex
proxy_password=$(openssl rand -hex 12)
write_tinyproxy_conf() {  # port
  {
    if [[ $(id -u) == 0 ]]; then echo "User $(id -un)"; echo "Group $(id -gn)"; fi
    cat <<CONF
Port $1
Listen 127.0.0.1
Timeout 30
LogFile "$dir/tinyproxy.log"
LogLevel Info
PidFile "$dir/tinyproxy.pid"
MaxClients 50
Allow 127.0.0.1
BasicAuth $proxy_user $proxy_password
DisableViaHeader Yes
CONF
  } >"$dir/tinyproxy.conf"
  chmod 600 "$dir/tinyproxy.conf"
}

# --- dante: SOCKS4 and SOCKS5 without authentication, relaying to 127.0.0.1 only; one
# listening port of nginx is blocked by rule ---
write_dante_conf() {  # port blocked_port
  {
    cat <<CONF
logoutput: $dir/danted.log
internal: 127.0.0.1 port = $1
external: 127.0.0.1
clientmethod: none
socksmethod: none
CONF
    # As root dante does its work as an unprivileged user; the pid file is written before.
    if [[ $(id -u) == 0 ]]; then echo "user.privileged: root"; echo "user.unprivileged: nobody"; fi
    cat <<CONF
client pass { from: 127.0.0.1/32 to: 127.0.0.1/32 }
socks block {
  from: 127.0.0.1/32 to: 127.0.0.1/32 port = $2
  log: connect error
}
socks pass {
  from: 127.0.0.1/32 to: 127.0.0.1/32
  command: connect
  log: error
}
CONF
  } >"$dir/danted.conf"
  mkdir -p "$dir/dante-tmp"
  if [[ $(id -u) == 0 ]]; then chown nobody "$dir/dante-tmp"; fi
}

# --- microsocks: SOCKS5 with user and password ---
socks_user=sonvex
socks_password=$(openssl rand -hex 12)
start_microsocks() {  # port
  # It stays in the foreground; its output goes to a file so ctest does not wait on it.
  microsocks -i 127.0.0.1 -p "$1" -b 127.0.0.1 -u "$socks_user" -P "$socks_password" \
    </dev/null >>"$dir/microsocks.log" 2>&1 &
  echo $! >"$dir/microsocks.pid"
}

wait_listening() {  # port...
  local port
  for port in "$@"; do
    for _ in $(seq 100); do
      if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then continue 2; fi
      sleep 0.05
    done
    return 1
  done
}

started=0
for attempt in 1 2 3 4 5; do
  mapfile -t ports < <("$free_ports" 7)
  write_nginx_conf "${ports[0]}" "${ports[1]}" "${ports[2]}" "${ports[3]}"
  write_tinyproxy_conf "${ports[4]}"
  write_dante_conf "${ports[5]}" "${ports[3]}"
  if nginx -p "$dir" -c "$dir/nginx.conf" -e "$dir/nginx-error.log" &&
     tinyproxy -c "$dir/tinyproxy.conf" &&
     TMPDIR=$dir/dante-tmp danted -D -f "$dir/danted.conf" -p "$dir/danted.pid" -N 1 &&
     start_microsocks "${ports[6]}" &&
     wait_listening "${ports[@]}"; then
    started=1
    break
  fi
  echo "peers: attempt $attempt failed, retrying on other ports" >&2
  stop_all
done
if ((!started)); then
  echo "peers: could not start; see $dir/nginx-error.log, tinyproxy.log, danted.log, microsocks.log" >&2
  cat "$dir/nginx-error.log" >&2 2>/dev/null || true
  exit 1
fi

cat >"$dir/peers.env" <<ENV
SONVEX_PEERS_HOST=127.0.0.1
SONVEX_PEERS_HTTP_PORT=${ports[0]}
SONVEX_PEERS_HTTPS_PORT=${ports[1]}
SONVEX_PEERS_HTTPS_WRONG_NAME_PORT=${ports[2]}
SONVEX_PEERS_HTTPS_SELF_SIGNED_PORT=${ports[3]}
SONVEX_PEERS_HTTP_PROXY_PORT=${ports[4]}
SONVEX_PEERS_HTTP_PROXY_USER=$proxy_user
SONVEX_PEERS_HTTP_PROXY_PASSWORD=$proxy_password
SONVEX_PEERS_SOCKS_PORT=${ports[5]}
SONVEX_PEERS_SOCKS_BLOCKED_PORT=${ports[3]}
SONVEX_PEERS_SOCKS5_AUTH_PORT=${ports[6]}
SONVEX_PEERS_SOCKS5_AUTH_USER=$socks_user
SONVEX_PEERS_SOCKS5_AUTH_PASSWORD=$socks_password
SONVEX_PEERS_CA_FILE=$pki/ca.pem
SONVEX_PEERS_SERVER_CERT=$pki/localhost.pem
SONVEX_PEERS_SERVER_KEY=$pki/localhost.key
SONVEX_PEERS_OTHER_NAME=other.invalid
SONVEX_PEERS_DOCROOT=$www
ENV
chmod 600 "$dir/peers.env"

cat >"$dir/peers.json" <<JSON
{
  "host": "127.0.0.1",
  "http_port": ${ports[0]},
  "https_port": ${ports[1]},
  "https_wrong_name_port": ${ports[2]},
  "https_self_signed_port": ${ports[3]},
  "http_proxy": { "port": ${ports[4]}, "user": "$proxy_user", "password": "$proxy_password" },
  "socks": { "port": ${ports[5]}, "blocked_port": ${ports[3]} },
  "socks5_auth": { "port": ${ports[6]}, "user": "$socks_user", "password": "$socks_password" },
  "ca_file": "$pki/ca.pem",
  "server_cert": "$pki/localhost.pem",
  "server_key": "$pki/localhost.key",
  "other_name": "other.invalid",
  "docroot": "$www",
  "files": {
    "/files/small.txt": { "size": $(stat -c %s "$www/files/small.txt"), "sha256": "$small_sha" },
    "/files/big.bin": { "size": 104857600, "sha256": "$big_sha" },
    "/gzip/text.txt": { "size": $(stat -c %s "$www/gzip/text.txt"), "sha256": "$text_sha" }
  }
}
JSON
chmod 600 "$dir/peers.json"
echo "peers: nginx on ${ports[0]} (http), ${ports[1]} (https), tinyproxy on ${ports[4]}," \
  "dante on ${ports[5]}, microsocks on ${ports[6]}"
