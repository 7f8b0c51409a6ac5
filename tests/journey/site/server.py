"""The journey's site: answers every request on 127.0.0.1:$PORT and logs one line for each."""
import http.server
import os
import sys


class Handler(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        body = b"journey site\n"
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)
        request_id = self.headers.get("X-Journey-Request", "-")
        print(f"journey-site served {self.command} {self.path} request {request_id}", flush=True)

    def log_message(self, format, *args):  # one line per request, above
        pass


port = int(os.environ["PORT"])
server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
print(f"journey-site listening on 127.0.0.1:{port}", flush=True)
sys.stdout.flush()
server.serve_forever()
