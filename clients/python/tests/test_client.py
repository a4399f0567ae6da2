"""The client through its fixture, against the real bench."""

import socket
import time

import pytest

import pmsbench as bench_client


def frame(record):
    return b"\x02" + record.encode("latin-1") + b"\x03"


class Interface:
    """A small interface on the bench's link: declares, then posts."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=5)

    def send(self, record):
        self.sock.sendall(frame(record))

    def open(self, *records):
        stamp = time.strftime("DA%y%m%d|TI%H%M%S|")
        self.sock.recv(64)  # the bench's LS
        self.send("LD|IFPOS|V#1.0|" + stamp)
        for record in records:
            self.send(record)
        self.send("LA|" + stamp)

    def close(self):
        self.sock.close()


@pytest.fixture
def interface(pmsbench):
    connected = Interface(pmsbench.link_port)
    connected.open("LR|RIGI|FLRNGNGLGSG#|", "LR|RIPS|FLRNP#DATIPTTA|", "LR|RIPA|FLASP#RNCTDATI|")
    pmsbench.wait_for_link()
    yield connected
    connected.close()


def test_a_charge_is_answered_and_booked(pmsbench, interface):
    sent = pmsbench.checkin("101", "Anna Berg", "EA", data={"arrival": "270103", "departure": "270106", "vip": 2})
    assert sent[0]["sent"][0].startswith("GI|RN101|GNAnna Berg|GLEA|")
    since = pmsbench.clear_journal()
    interface.send("PS|RN101|P#7|" + time.strftime("DA%y%m%d|TI%H%M%S|") + "PTC|TA1250|")
    answer = pmsbench.wait(type="PA", since=since)
    assert answer["fields"]["AS"] == "OK" and answer["fields"]["P#"] == "7"
    guest = pmsbench.guest("101")
    assert guest["balance"] == 12.5
    assert [item["amount"] for item in guest["folio"]] == [12.5]
    assert guest["data"] == {"GA": "270103", "GD": "270106", "GV": "2"}
    pmsbench.command("locator 101 Pool until 1800")
    assert pmsbench.guest("101")["locator"]["text"] == "Pool"
    assert [e["fields"]["RN"] for e in pmsbench.journal(type="PS", direction="in")] == ["101"]


def test_answers_on_demand(pmsbench, interface):
    pmsbench.checkin("102", "Bo", "EA")
    pmsbench.answers(postings="NG", count=1)
    interface.send("PS|RN102|P#8|" + time.strftime("DA%y%m%d|TI%H%M%S|") + "PTC|TA100|")
    assert pmsbench.wait(type="PA", fields={"P#": "8"}, since=0)["fields"]["AS"] == "NG"


def test_refusals_name_what_is_wrong(pmsbench):
    with pytest.raises(bench_client.Error) as refused:
        pmsbench.command("checkout", room="999")
    assert refused.value.status == 422 and "room 999 has no guest" in refused.value.message
    with pytest.raises(bench_client.Error) as refused:
        pmsbench.command("checkout", rooom="1")
    assert refused.value.status == 400 and refused.value.field == "rooom"


def test_wait_times_out(pmsbench):
    with pytest.raises(bench_client.Timeout):
        pmsbench.wait(type="PS", timeout=0.2)


def test_the_description_lists_the_routes(pmsbench):
    paths = pmsbench.openapi()["paths"]
    assert "post" in paths["/api/commands"] and "get" in paths["/api/journal"]


def test_events_in_order(pmsbench):
    pytest.importorskip("websocket")
    stream = pmsbench.events(since=0, timeout=5)
    first = next(stream)
    pmsbench.command("guests")
    seen = [first]
    while not any(e["event"] == "hotel" for e in seen):
        seen.append(next(stream))
    assert all(a["seq"] < b["seq"] for a, b in zip(seen, seen[1:]))


@pytest.mark.pmsbench("--link-mode", "classic")
def test_options_of_the_marker(pmsbench):
    assert [link["mode"] for link in pmsbench.links()] == ["classic"]
