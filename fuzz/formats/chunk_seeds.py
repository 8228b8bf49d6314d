#!/usr/bin/env python3
"""Makes the WAV files that seed the chunk keeping of wav-reader-fuzz.

    python3 fuzz/formats/chunk_seeds.py seeds FOLDER        small seeds, each under 1 MiB
    python3 fuzz/formats/chunk_seeds.py large-ixml FILE     a WAV file with a 64 MiB iXML chunk

The files are made at run time into the fuzzer's temporary working corpus;
none is kept in the repository.
"""

import struct
import sys
from pathlib import Path

RATE = 48000
LARGE_IXML_BYTES = 64 * 1024 * 1024   # the most the reader keeps of one chunk


def chunk(cid: bytes, body: bytes, pad: bool = True, size: int = None) -> bytes:
    """A chunk with its header; size overrides the size field."""
    assert len(cid) == 4
    out = cid + struct.pack("<I", len(body) if size is None else size) + body
    if pad and len(body) % 2:
        out += b"\0"
    return out


def riff(*chunks: bytes) -> bytes:
    body = b"WAVE" + b"".join(chunks)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def fmt(channels: int = 1, bits: int = 16, rate: int = RATE) -> bytes:
    block = channels * bits // 8
    return chunk(b"fmt ", struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits))


def data(frames: int = 32, channels: int = 1, bits: int = 16) -> bytes:
    step = bits // 8
    pcm = bytearray()
    for k in range(frames * channels):
        value = (k * 2654435761) & 0xFFFFFFFF
        pcm += value.to_bytes(4, "little")[:step]
    return chunk(b"data", bytes(pcm))


def bext(time_reference: int, description: str = "take 1") -> bytes:
    body = bytearray(602)
    body[0:len(description)] = description.encode()
    body[256:256 + 7] = b"wavebay"
    body[320:330] = b"2024-05-01"
    body[330:338] = b"12:00:00"
    struct.pack_into("<Q", body, 338, time_reference)
    struct.pack_into("<H", body, 346, 1)
    body += b"A=PCM,F=48000,W=16,M=mono\r\n"
    return chunk(b"bext", bytes(body))


def ixml_text(time_reference: int, extra: str = "") -> str:
    return ('<?xml version="1.0" encoding="UTF-8"?>\n<BWFXML>\n<IXML_VERSION>2.10</IXML_VERSION>\n'
            "<PROJECT>wavebay</PROJECT>\n<SCENE>12A</SCENE>\n<TAKE>3</TAKE>\n"
            f"<BWF_TIME_REFERENCE_LOW>{time_reference & 0xFFFFFFFF}</BWF_TIME_REFERENCE_LOW>\n"
            f"<BWF_TIME_REFERENCE_HIGH>{time_reference >> 32}</BWF_TIME_REFERENCE_HIGH>\n"
            "<SPEED><TIMESTAMP_SAMPLE_RATE>48000</TIMESTAMP_SAMPLE_RATE>\n"
            f"<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>{time_reference & 0xFFFFFFFF}</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_LO>\n"
            f"<TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>{time_reference >> 32}</TIMESTAMP_SAMPLES_SINCE_MIDNIGHT_HI>\n"
            f"</SPEED>\n{extra}</BWFXML>\n")


def chunk_id(k: int) -> bytes:
    """A distinct identifier that names no chunk the format knows."""
    digits = "0123456789abcdefghijklmnopqrstuvwxyz"
    return ("u" + digits[k // 1296 % 36] + digits[k // 36 % 36] + digits[k % 36]).encode()


def seeds(folder: Path) -> None:
    folder.mkdir(parents=True, exist_ok=True)
    time_reference = 48000 * 3600 * 10 + 17
    info = chunk(b"LIST", b"INFO" + chunk(b"INAM", b"take one\0") + chunk(b"ICMT", b"wind on the mic\0"))

    files = {
        # Ten thousand chunks of eight bytes (a header and nothing else), on
        # both sides of the data.
        "chunks-many-tiny.wav": riff(fmt(), *(chunk(chunk_id(k), b"") for k in range(5000)), data(),
                                     *(chunk(chunk_id(k), b"") for k in range(5000, 10000))),
        "chunks-empty-unknown.wav": riff(chunk(b"zero", b""), fmt(), chunk(b"empt", b""), data(), chunk(b"none", b"")),
        # An odd-sized chunk whose pad byte is missing: at the end of the file,
        # and before the data, where the next header starts a byte early.
        "chunks-odd-unpadded-last.wav": riff(fmt(), data(), chunk(b"odd ", b"abc", pad=False)),
        "chunks-odd-unpadded-middle.wav": riff(fmt(), chunk(b"odd ", b"abcde", pad=False), data()),
        "chunks-last-runs-past-end.wav": riff(fmt(), data(), chunk(b"tail", b"x" * 100, size=4096)),
        "chunks-ixml-not-xml.wav": riff(bext(time_reference), fmt(),
                                        chunk(b"iXML", ixml_text(time_reference).replace("</BWFXML>", "<BWFXML").encode()),
                                        data()),
        "chunks-ixml-not-utf8.wav": riff(bext(time_reference), fmt(),
                                         chunk(b"iXML", ixml_text(time_reference, "<NOTE>caf\xe9</NOTE>\n").encode("latin-1")),
                                         data()),
        "chunks-ixml-bext-fact.wav": riff(chunk(b"JUNK", bytes(28)), chunk(b"bfor", b"before the format"), bext(time_reference),
                                          fmt(2, 24), chunk(b"fact", struct.pack("<I", 16) + b"more"),
                                          chunk(b"iXML", ixml_text(time_reference).encode() + b"\0\0"), info,
                                          data(16, 2, 24), chunk(b"aftr", b"after the data"), chunk(b"iXML", b"")),
        "chunks-data-before-format.wav": riff(chunk(b"frst", b"1"), data(), chunk(b"scnd", b"22"), fmt(), chunk(b"thrd", b"333")),
    }

    for name, content in files.items():
        assert len(content) < 1024 * 1024, name
        (folder / name).write_bytes(content)


def large_ixml(path: Path) -> None:
    """A WAV file whose iXML chunk is 64 MiB of XML: a track list of small
    elements for half of it, then a long note to make up the size."""
    time_reference = 48000 * 3600 * 20 + 5
    track = ("<TRACK><CHANNEL_INDEX>{0}</CHANNEL_INDEX><INTERLEAVE_INDEX>{0}</INTERLEAVE_INDEX>"
             "<NAME>Boom {0}</NAME><FUNCTION>MS</FUNCTION></TRACK>\n")
    head = ixml_text(time_reference, "<TRACK_LIST>\n").replace("</BWFXML>\n", "")
    parts = [head]
    size = len(head)
    k = 1

    while size < LARGE_IXML_BYTES // 2:
        element = track.format(k)
        parts.append(element)
        size += len(element)
        k += 1

    tail = "</TRACK_LIST>\n<NOTE></NOTE>\n</BWFXML>\n"
    parts.append(tail.replace("<NOTE>", "<NOTE>" + "n" * (LARGE_IXML_BYTES - size - len(tail))))
    text = "".join(parts).encode()
    assert len(text) == LARGE_IXML_BYTES

    path.write_bytes(riff(bext(time_reference), fmt(), chunk(b"iXML", text), data(4800)))


if __name__ == "__main__":
    if len(sys.argv) != 3 or sys.argv[1] not in ("seeds", "large-ixml"):
        sys.exit(__doc__)

    if sys.argv[1] == "seeds":
        seeds(Path(sys.argv[2]))
    else:
        large_ixml(Path(sys.argv[2]))
