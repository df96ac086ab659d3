#!/usr/bin/env python3
"""Writes the DNSSEC seeds of fuzz/corpus/dnssec/: replies with DS, DNSKEY,
RRSIG, NSEC, NSEC3, OPT and CAA records, so that the fuzzer starts from the
record types the name-server checks read (key tags, digests) and from those
the decoder keeps as raw data. Run it from anywhere; it rewrites the folder.

The keys and signatures are made-up bytes of the right sizes: the decoder
reads records, it verifies nothing."""

import hashlib
import os
import struct

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "dnssec")

A, NS, SOA, TXT, DS, OPT, RRSIG, NSEC, DNSKEY, NSEC3, CAA = 1, 2, 6, 16, 43, 41, 46, 47, 48, 50, 257


def name(text):
    out = b""
    for label in filter(None, text.split(".")):
        out += bytes([len(label)]) + label.encode()
    return out + b"\0"


def ptr(offset):
    return struct.pack(">H", 0xC000 | offset)


def rr(owner, rtype, rdata, ttl=3600, rclass=1):
    return owner + struct.pack(">HHIH", rtype, rclass, ttl, len(rdata)) + rdata


def message(flags, question, answers=(), authority=(), additional=(), msg_id=0x2b30):
    qname, qtype = question
    head = struct.pack(">HHHHHH", msg_id, flags, 1, len(answers), len(authority), len(additional))
    body = name(qname) + struct.pack(">HH", qtype, 1)
    return head + body + b"".join(answers) + b"".join(authority) + b"".join(additional)


def dnskey_rdata(flags, algorithm, key):
    return struct.pack(">HBB", flags, 3, algorithm) + key


def key_tag(rdata):
    if rdata[3] == 1:  # RSA/MD5 (RFC 4034 B.1)
        return (rdata[-3] << 8) | rdata[-2]
    ac = sum(b if i & 1 else b << 8 for i, b in enumerate(rdata))
    return (ac + (ac >> 16)) & 0xFFFF


def ds_rdata(owner, key, digest_type):
    digest = {1: hashlib.sha1, 2: hashlib.sha256}[digest_type](name(owner).lower() + key).digest()
    return struct.pack(">HBB", key_tag(key), key[3], digest_type) + digest


def rrsig_rdata(covered, algorithm, labels, signer, signature_size):
    fixed = struct.pack(">HBBIIIH", covered, algorithm, labels, 3600, 0x68000000, 0x67000000, 0x1234)
    return fixed + name(signer) + bytes(range(signature_size))


def bitmap(types):
    windows = {}
    for t in types:
        windows.setdefault(t >> 8, set()).add(t & 0xFF)
    out = b""
    for window, bits in sorted(windows.items()):
        length = max(bits) // 8 + 1
        field = bytearray(length)
        for b in bits:
            field[b // 8] |= 0x80 >> (b % 8)
        out += bytes([window, length]) + bytes(field)
    return out


def opt(do_bit=True, options=b""):
    return rr(b"\0", OPT, options, ttl=0x8000 if do_bit else 0, rclass=1232)


ZONE = "signed.test"
KSK = dnskey_rdata(257, 13, bytes(range(64)))
ZSK = dnskey_rdata(256, 13, bytes(range(64, 128)))
RSA_KEY = dnskey_rdata(257, 8, b"\x03\x01\x00\x01" + bytes(range(1, 129)))
MD5_KEY = dnskey_rdata(256, 1, b"\x01\x03" + bytes(range(2, 66)))
Q = 12  # the question's name, where answers point

seeds = {
    "ds-answer": message(0x8580, (ZONE, DS), [
        rr(ptr(Q), DS, ds_rdata(ZONE, KSK, 1)),
        rr(ptr(Q), DS, ds_rdata(ZONE, KSK, 2)),
        rr(ptr(Q), RRSIG, rrsig_rdata(DS, 13, 2, "test", 64)),
    ], additional=[opt()]),
    "dnskey-answer": message(0x8580, (ZONE, DNSKEY), [
        rr(ptr(Q), DNSKEY, KSK),
        rr(ptr(Q), DNSKEY, ZSK),
        rr(ptr(Q), RRSIG, rrsig_rdata(DNSKEY, 13, 2, ZONE, 64)),
    ], additional=[opt()]),
    "dnskey-rsa-and-md5": message(0x8580, (ZONE, DNSKEY), [
        rr(ptr(Q), DNSKEY, RSA_KEY),
        rr(ptr(Q), DNSKEY, MD5_KEY),
        rr(ptr(Q), DS, ds_rdata(ZONE, RSA_KEY, 2)),
        rr(ptr(Q), DS, ds_rdata(ZONE, MD5_KEY, 1)),
    ]),
    "signed-referral": message(0x8100, ("www." + ZONE, A), authority=[
        rr(name(ZONE), NS, name("ns1." + ZONE)),
        rr(ptr(Q + 4), DS, ds_rdata(ZONE, KSK, 2)),
        rr(ptr(Q + 4), RRSIG, rrsig_rdata(DS, 13, 2, "test", 64)),
    ], additional=[rr(name("ns1." + ZONE), A, bytes([127, 0, 10, 1])), opt()]),
    "nsec3-nxdomain": message(0x8583, ("nosuch." + ZONE, A), authority=[
        rr(ptr(Q + 7), SOA, name("ns1." + ZONE) + name("hostmaster." + ZONE)
           + struct.pack(">IIIII", 2024010101, 10800, 3600, 604800, 3600)),
        rr(name("2vptu5timamqttgl4luu9kg21e0aor3s." + ZONE), NSEC3,
           struct.pack(">BBHB", 1, 0, 10, 4) + b"\xaa\xbb\xcc\xdd" + bytes([20]) + bytes(range(20))
           + bitmap([A, NS, SOA, RRSIG, DNSKEY])),
        rr(ptr(Q + 7), RRSIG, rrsig_rdata(SOA, 13, 2, ZONE, 64)),
    ], additional=[opt()]),
    "nsec-nodata": message(0x8580, ("www." + ZONE, TXT), authority=[
        rr(ptr(Q), NSEC, name("zzz." + ZONE) + bitmap([A, RRSIG, NSEC, CAA])),
        rr(ptr(Q), RRSIG, rrsig_rdata(NSEC, 13, 3, ZONE, 64)),
    ]),
    "caa-answer": message(0x8580, (ZONE, CAA), [
        rr(ptr(Q), CAA, b"\x00\x05issueca.test"),
        rr(ptr(Q), CAA, b"\x80\x09issuewild;"),
    ], additional=[opt(options=struct.pack(">HH", 10, 8) + bytes(range(8)))]),
}

os.makedirs(HERE, exist_ok=True)
for old in os.listdir(HERE):
    os.remove(os.path.join(HERE, old))
for seed, data in seeds.items():
    with open(os.path.join(HERE, seed), "wb") as f:
        f.write(data)
