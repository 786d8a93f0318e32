"""What the release tools read from built files: the version block of a Windows executable."""

FIXED_FILE_INFO_SIGNATURE = b"\xbd\x04\xef\xfe"


def executable_version(data):
    """(major, minor, build, revision) of an executable's version block, or None."""
    start = data.find("VS_VERSION_INFO".encode("utf-16-le"))
    if start < 0:
        return None
    sig = data.find(FIXED_FILE_INFO_SIGNATURE, start)
    if sig < 0 or sig + 16 > len(data):
        return None
    ms = int.from_bytes(data[sig + 8:sig + 12], "little")
    ls = int.from_bytes(data[sig + 12:sig + 16], "little")
    return ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF


def file_version(path):
    with open(path, "rb") as exe:
        return executable_version(exe.read())
