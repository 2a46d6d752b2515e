"""Serving a test server on loopback: TLS when asked, the port announced on stdout for the launcher."""

import ssl


def serve(server, cert=None, key=None):
    """Wraps the server's socket in TLS when a certificate is given, prints "PORT n" and serves until stopped."""
    if cert:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print("PORT %d" % server.server_address[1], flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass
