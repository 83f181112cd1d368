#!/usr/bin/env python3
"""A scripted HTTP service for the cloud tests: answers requests from a list
of rules (status, headers, body, or a body cut short), forwards the others to
an upstream emulator when one is given, and records every request line.

usage: fakeservice.py PORT RULES.json LOG [UPSTREAM]
PORT 0 takes a free port and writes its number to LOG.port once it listens.
A rule: {"method": "GET", "path": "/b", "query": "list-type", "status": 200,
         "headers": {...}, "body": "...", "cut": N}
"cut" announces the whole body but sends only N bytes, then closes; "stall"
sends only N bytes and then nothing more for a minute, the connection open; "once"
answers only the first matching request. A log line is the request line and,
for signed requests, the region of the signature's scope."""
import http.client
import json
import os
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit

port, rules_path, log_path = int(sys.argv[1]), sys.argv[2], sys.argv[3]
upstream = urlsplit(sys.argv[4]) if len(sys.argv) > 4 else None
with open(rules_path, encoding="utf-8") as f:
    rules = json.load(f)
log_lock = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def handle_any(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        auth = self.headers.get("Authorization", "")
        region = auth.split("Credential=")[1].split("/")[2] if "Credential=" in auth else ""
        with log_lock, open(log_path, "a", encoding="utf-8") as log:
            log.write(f"{self.command} {self.path}" + (f" region={region}" if region else "") + "\n")
        path, _, query = self.path.partition("?")
        for rule in rules:
            if rule.get("used"):
                continue
            if rule.get("method", self.command) != self.command:
                continue
            if rule.get("path", path) != path or rule.get("query", "") not in query:
                continue
            if rule.get("once"):
                rule["used"] = True
            data = rule.get("body", "").encode()
            self.send_response(rule.get("status", 200))
            for name, value in rule.get("headers", {}).items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if "stall" in rule:
                self.wfile.write(data[: rule["stall"]])
                self.wfile.flush()
                time.sleep(60)
                self.close_connection = True
                return
            if "cut" in rule:
                self.wfile.write(data[: rule["cut"]])
                self.wfile.flush()
                self.close_connection = True
                return
            self.wfile.write(data)
            return
        if upstream is None:
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        conn = http.client.HTTPConnection(upstream.hostname, upstream.port, timeout=120)
        headers = {k: v for k, v in self.headers.items() if k.lower() != "host"}
        headers["Host"] = self.headers.get("Host", "")
        conn.request(self.command, self.path, body=body, headers=headers)
        answer = conn.getresponse()
        data = answer.read()
        self.send_response(answer.status)
        for name, value in answer.getheaders():
            if name.lower() not in ("content-length", "transfer-encoding", "connection"):
                self.send_header(name, value)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    do_GET = do_PUT = do_POST = do_DELETE = do_HEAD = handle_any


server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
if port == 0:
    with open(log_path + ".port.new", "w", encoding="ascii") as f:
        f.write(str(server.server_address[1]))
    os.replace(log_path + ".port.new", log_path + ".port")
server.serve_forever()
