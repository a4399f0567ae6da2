"""Drive Pmsbench through its HTTP control (``Pmsbench --api PORT``).

Standard library only; the event stream needs the optional ``websocket``
module (Debian's python3-websocket, or the ``events`` extra).
"""

import json
import urllib.error
import urllib.parse
import urllib.request

__all__ = ["Client", "Error", "Timeout"]


class Error(Exception):
    """The bench refused a request: its status, message and the field it names."""

    def __init__(self, status, message, field=None):
        super().__init__(f"{status}: {message}")
        self.status = status
        self.message = message
        self.field = field


class Timeout(Error):
    """Nothing matched a wait within its time (status 408)."""


class Client:
    """The HTTP control of one bench, at ``url`` (``http://127.0.0.1:PORT``)."""

    def __init__(self, url, token=None, timeout=30.0):
        self.url = url.rstrip("/")
        self.token = token
        self.timeout = timeout

    def _call(self, method, path, body=None, query=None, timeout=None):
        url = self.url + path
        if query:
            url += "?" + urllib.parse.urlencode({k: v for k, v in query.items() if v is not None})
        data = None if body is None else json.dumps(body).encode("utf-8")
        request = urllib.request.Request(url, data=data, method=method)
        request.add_header("Content-Type", "application/json")
        if self.token:
            request.add_header("Authorization", "Bearer " + self.token)
        try:
            with urllib.request.urlopen(request, timeout=timeout or self.timeout) as answer:
                return json.loads(answer.read() or b"null")
        except urllib.error.HTTPError as refused:
            try:
                details = json.loads(refused.read())
            except ValueError:
                details = {}
            kind = Timeout if refused.code == 408 else Error
            raise kind(refused.code, details.get("error", refused.reason), details.get("field")) from None

    # Commands: each answers one object per link the command went to,
    # {"link", "sent", "held", "refused"}.
    def command(self, kind_or_line, link=None, **fields):
        """A line of the command language (``command("checkin 101 Anna EA")``)
        or a kind with named fields (``command("checkin", room="101", ...)``)."""
        body = {"command": kind_or_line, **fields} if fields else {"line": kind_or_line}
        if link is not None:
            body["link"] = link
        return self._call("POST", "/api/commands", body)

    def checkin(self, room, name, language, share=False, data=None, link=None):
        fields = {"room": room, "name": name, "language": language, "share": share}
        if data:
            fields["data"] = data
        return self.command("checkin", link=link, **fields)

    def checkout(self, room, share=False, link=None):
        return self.command("checkout", link=link, room=room, share=share)

    def answers(self, postings=None, count=None, delay=None, none=False, normal=False, link=None):
        """How postings are answered: ``answers(postings="NG", count=2)``,
        ``answers(delay=5)``, ``answers(none=True)``, ``answers(normal=True)``."""
        body = {"postings": postings, "count": count, "delay": delay, "link": link}
        body = {k: v for k, v in body.items() if v is not None}
        if none:
            body["none"] = True
        if normal:
            body["normal"] = True
        return self._call("POST", "/api/answers", body)

    def fault(self, fault, link=None, seconds=None):
        """``drop``, ``end``, ``stall`` (for seconds) or ``garble``."""
        body = {"fault": fault, "link": link, "seconds": seconds}
        return self._call("POST", "/api/faults", {k: v for k, v in body.items() if v is not None})

    # What the bench holds.
    def links(self):
        return self._call("GET", "/api/links")["links"]

    def hotel(self, link=None):
        return self._call("GET", "/api/hotel", query={"link": link})

    def guest(self, room, link=None):
        """The room's main guest in the hotel, or None."""
        return next((g for g in self.hotel(link)["guests"] if g["room"] == room and not g["share"]), None)

    def journal(self, type=None, link=None, direction=None, room=None, since=None):
        """The records sent ("out") and received ("in") that match, oldest
        first, every page of them."""
        return self._pages("/api/journal", {"type": type, "link": link, "direction": direction, "room": room,
                                            "since": since})

    def warnings(self, rule=None, type=None, link=None, room=None, since=None):
        return self._pages("/api/warnings", {"rule": rule, "type": type, "link": link, "room": room, "since": since})

    def _pages(self, path, query):
        entries = []
        while True:
            page = self._call("GET", path, query=query)
            entries += page["entries"]
            if not page["more"]:
                return entries
            query = {**query, "since": entries[-1]["seq"]}

    def clear_journal(self):
        """Forgets the records kept; gives the sequence's last number."""
        return self._call("DELETE", "/api/journal")["seq"]

    def clear_warnings(self):
        return self._call("DELETE", "/api/warnings")["seq"]

    def wait(self, type=None, warning=None, link=None, direction=None, room=None, fields=None, since=None,
             timeout=10.0):
        """The first record (or warning of a rule) that matches after ``since``
        (default: now); raises Timeout when none comes in time."""
        body = {"type": type, "warning": warning, "link": link, "direction": direction, "room": room,
                "fields": fields, "since": since, "timeout": timeout}
        body = {k: v for k, v in body.items() if v is not None}
        return self._call("POST", "/api/wait", body, timeout=timeout + self.timeout)

    def wait_for_link(self, link=None, timeout=10.0):
        """Until the bench has answered an interface's link description (its LA)."""
        return self.wait(type="LA", direction="out", link=link, since=0, timeout=timeout)

    def openapi(self):
        return self._call("GET", "/api/openapi.json")

    def events(self, since=None, timeout=None):
        """The event stream: each log line, record and warning as a dict, as
        they come (needs the websocket module)."""
        import websocket  # optional: python3-websocket

        url = "ws" + self.url[4:] + "/api/events" + (f"?since={since}" if since is not None else "")
        headers = ["Authorization: Bearer " + self.token] if self.token else []
        stream = websocket.create_connection(url, header=headers, timeout=timeout or self.timeout)
        try:
            while True:
                yield json.loads(stream.recv())
        finally:
            stream.close()
