"""A GIF whose codes stand for far more pixels than its frame holds, for the picture fuzzer's
seeds and the application's feed bench.

Its four-colour frame's codes build one chain of strings, each a pixel longer than the last,
until the table is full, then repeat the longest (4,091 pixels) until the file is about `size`
bytes long: each code costs a reader that expands it thousands of pixels.
"""
import struct


def code_chain_gif(screen, frame, colours, size=2093370, interlaced=False):
    """screen: (width, height); frame: (left, top, width, height); colours: the first two
    colours' 6 bytes of RGB (black and white follow)."""
    head = b'GIF89a' + struct.pack('<HHBBB', screen[0], screen[1], 0x81, 0, 0)
    head += bytes(colours) + bytes([0, 0, 0, 255, 255, 255])
    head += b',' + struct.pack('<HHHHB', *frame, 0x40 if interlaced else 0) + b'\2'
    codes = bytearray()
    state = {'bits': 0, 'held': 0, 'width': 3}

    def put(code):
        state['bits'] |= code << state['held']
        state['held'] += state['width']
        while state['held'] >= 8:
            codes.append(state['bits'] & 0xFF)
            state['bits'] >>= 8
            state['held'] -= 8
    put(4)
    put(0)
    next_code = 6
    while next_code < 4096:
        put(next_code)
        next_code += 1
        if next_code >= 1 << state['width'] and state['width'] < 12:
            state['width'] += 1
    while len(codes) < (size - len(head) - 3) * 255 // 256:
        put(4095)
    put(5)
    if state['held']:
        codes.append(state['bits'] & 0xFF)
    blocks = b''.join(bytes([len(codes[at:at + 255])]) + codes[at:at + 255]
                      for at in range(0, len(codes), 255))
    return head + blocks + b'\0;'
