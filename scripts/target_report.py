#!/usr/bin/env python3
"""Size, stack and clock-edge report of the MSPM0L1306 image.

Everything is measured from the build output:
  - flash and RAM use from the ELF section sizes (arm-none-eabi-size -A);
  - the worst-case stack from the per-function frames of -fstack-usage (.su),
    matched to ELF symbols through the -fcallgraph-info=su files (.ci), with
    frames of library code (libgcc, newlib) read from their prologues, over the
    call graph taken from the disassembly (bl and tail-call branches);
  - the clock branch of GROUP1_IRQHandler by running its disassembly in a small
    Thumb-1 interpreter from the handler's entry to the DATA_OUT store, for
    every frame position and bit value, charged by the instruction emulator's
    own cycle model: the table sim/cpu/thumb_cost_table.def (Cortex-M0+ costs,
    flash wait states, the CPUSS prefetcher and cache at their reset setting).

Usage: target_report.py --elf firmware.elf --su-dir <dir with .su/.ci> --output report.txt
"""
import argparse
import pathlib
import re
import subprocess
import sys

STACK_SIZE = 3328
SRAM_SIZE = 4096
CALIBRATION_SECTOR = 0xF000
# An exception pushes eight words; the core may add one word to 8-align the frame.
EXCEPTION_FRAME = 32 + 4
SOURCE_DIR = pathlib.Path(__file__).resolve().parent.parent
COST_TABLE = SOURCE_DIR / "sim/cpu/thumb_cost_table.def"
CPUSS_REGISTERS = SOURCE_DIR / "platform/include/regs/cpuss.h"
FLASH_END = 0x10000

GOAL_FLASH = 8 * 1024
GOAL_RAM = 512
GOAL_STACK = 384
GOAL_CLOCK_CYCLES = 48

GPIOA_IIDX = 0x400A1020
GPIOA_DOUTSET = 0x400A1290
GPIOA_DOUTCLR = 0x400A12A0
PIN_DATA_OUT = 1 << 4
IIDX_CLK_IN = 4  # PA3 reads as 3 + 1
TIMG0_IIDX = 0x40085020
IIDX_TIMER_LOAD = 2
EXC_RETURN = 0xFFFFFFF9


class CostTable:
    """The emulator's cycle model (thumb_timing.cpp reads the same rows)."""

    def __init__(self, table_path, cpuss_path):
        text = table_path.read_text()
        self.fetch = {m[0]: int(m[1]) for m in re.findall(r"^THUMB_FETCH\((\w+), (\d+)\)", text, re.M)}
        self.rows = [(int(m[0], 16), int(m[1], 16), int(m[2]), m[3])
                     for m in re.findall(r"^THUMB_COST\((0x[0-9A-Fa-f]+), (0x[0-9A-Fa-f]+), (\d+), (\w+)\)", text, re.M)]
        self.wide = {m[0]: int(m[1]) for m in re.findall(r"^THUMB_COST32\((\w+), (\d+)\)", text, re.M)}
        names = {}
        for name, expression in re.findall(r"inline constexpr uint32_t (CTL\w*) = ([^;]+);", cpuss_path.read_text()):
            names[name] = eval(re.sub(r"\b(0x[0-9A-Fa-f]+|\d+)u\b", r"\1", expression), {}, dict(names))  # noqa: S307
        self.ctl = names["CTL_RESET"]
        self.prefetch = bool(self.ctl & names["CTL_PREFETCH"])
        self.icache = bool(self.ctl & names["CTL_ICACHE"])
        self.wait = self.fetch["FLASH_WAIT_STATES"]
        # The emulator charges the vector fetch's wait on top of the stacking.
        self.exception_entry = self.fetch["EXCEPTION_ENTRY"] + self.wait

    def refill(self, target, branch_end):
        if target >= FLASH_END:
            return 0
        line = self.fetch["CACHE_LINE_BYTES"]
        lines = (branch_end - 1) // line - target // line + 1
        if self.icache and target < branch_end and lines <= self.fetch["CACHE_LINES"]:
            return 0
        return self.wait

    def cost(self, first, second, pc):
        """(cycles, extra cycles when a conditional branch is taken)."""
        cycles, taken = self._cost(first, second, pc)
        if not self.prefetch and pc < FLASH_END and pc % self.fetch["CACHE_LINE_BYTES"] == 0:
            cycles += self.wait
        return cycles, taken

    def _cost(self, first, second, pc):
        w = self.wait
        if (first >> 11) >= 0x1D:
            if (first & 0xF800) == 0xF000 and (second & 0xD000) == 0xD000:
                s = (first >> 10) & 1
                i1 = ~(((second >> 13) & 1) ^ s) & 1
                i2 = ~(((second >> 11) & 1) ^ s) & 1
                offset = (s << 24) | (i1 << 23) | (i2 << 22) | ((first & 0x3FF) << 12) | ((second & 0x7FF) << 1)
                if s:
                    offset -= 1 << 25
                return self.wide["BL"] + (w if (pc + 4 + offset) & M32 < FLASH_END else 0), 0  # a call: a miss
            return self.wide["MSR_MRS_BARRIER"], 0
        for mask, pattern, base, rule in self.rows:
            if (first & mask) != pattern:
                continue
            if rule == "kFixed":
                return base, 0
            if rule == "kLiteral":
                return base + (w if pc < FLASH_END else 0), 0
            if rule == "kList8":
                return base + bin(first & 0xFF).count("1"), 0
            if rule == "kPush":
                return base + bin(first & 0x1FF).count("1"), 0
            if rule == "kPop":
                n = bin(first & 0x1FF).count("1")
                return (base + 2 + n + w if first & 0x100 else base + n), 0
            if rule == "kCondBranch":
                offset = ((first & 0xFF) ^ 0x80) - 0x80
                return base, 1 + self.refill(pc + 4 + offset * 2, pc + 2)
            if rule == "kBranch":
                offset = (((first & 0x7FF) ^ 0x400) - 0x400) * 2
                return base + self.refill(pc + 4 + offset, pc + 2), 0
            if rule == "kBxBlx":
                return base + w, 0
            if rule == "kHiRegister":
                op = (first >> 8) & 3
                rd = (first & 7) | ((first >> 4) & 8)
                return (base + 1 + w if op != 1 and rd == 15 else base), 0
            raise ValueError(f"unknown rule {rule} in {COST_TABLE}")
        return 1, 0


def run(*cmd):
    return subprocess.run(cmd, check=True, capture_output=True, text=True).stdout


# --------------------------------------------------------------------------- ELF facts


def section_sizes(size_tool, elf):
    sizes = {}
    for line in run(size_tool, "-A", "-d", elf).splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[0].startswith(".") and parts[1].isdigit():
            sizes[parts[0]] = (int(parts[1]), int(parts[2]))
    return sizes


def symbols(nm_tool, elf):
    """name -> (address, size, type) of every defined symbol with a size."""
    table = {}
    for line in run(nm_tool, "-S", "--defined-only", elf).splitlines():
        parts = line.split()
        if len(parts) == 4:
            table[parts[3]] = (int(parts[0], 16), int(parts[1], 16), parts[2])
    return table


class Instruction:
    def __init__(self, address, encoding, mnemonic, operands, comment):
        self.address = address
        self.halfwords = [int(h, 16) for h in encoding.split()] + [0]
        self.mnemonic = mnemonic
        self.operands = operands
        self.comment = comment


LINE = re.compile(r"^\s*([0-9a-f]+):\s+([0-9a-f]{4}(?: [0-9a-f]{4})?|[0-9a-f]{8})\s+(\S+)\s*([^@]*?)\s*(?:@\s*(.*))?$")
HEADER = re.compile(r"^([0-9a-f]+) <(.+)>:$")


def disassemble(objdump_tool, elf):
    """Returns (functions: name -> [Instruction], words: address -> data word)."""
    functions = {}
    words = {}
    current = None
    for line in run(objdump_tool, "-d", elf).splitlines():
        header = HEADER.match(line)
        if header:
            current = functions.setdefault(header.group(2), [])
            continue
        match = LINE.match(line)
        if not match or current is None:
            continue
        address = int(match.group(1), 16)
        mnemonic = match.group(3)
        if mnemonic == ".word":
            words[address] = int(match.group(4), 16)
            continue
        if mnemonic.startswith("."):
            continue
        current.append(Instruction(address, match.group(2), mnemonic, match.group(4), match.group(5) or ""))
    return functions, words


def library_code(map_file):
    """Bytes of code and constants each archive (libgcc, newlib-nano) adds."""
    text = pathlib.Path(map_file).read_text()
    text = text[text.find("Linker script and memory map"):]
    totals = {}
    pending = None
    for line in text.splitlines():
        named = re.match(r"^ (\.(?:text|rodata)\S*)\s*(.*)$", line)
        if named:
            pending = named.group(1)
            line = named.group(2)
        elif not line.startswith("   "):
            pending = None
        placed = re.match(r"^\s*0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+\S*/(lib[^/]+\.a)\(", line)
        if pending and placed:
            totals[placed.group(3)] = totals.get(placed.group(3), 0) + int(placed.group(2), 16)
            pending = None
    return totals


def constant_words(objdump_tool, elf):
    """address -> word of the constant data (.rodata), for jump tables."""
    words = {}
    for line in run(objdump_tool, "-s", "-j", ".rodata", elf).splitlines():
        match = re.match(r"^ ([0-9a-f]+) ((?:[0-9a-f]{8} ?){1,4})", line)
        if match:
            base = int(match.group(1), 16)
            for i, chunk in enumerate(match.group(2).split()):
                words[base + 4 * i] = int.from_bytes(bytes.fromhex(chunk), "little")
    return words


def jump_table_targets(instructions, position, words, start, end):
    """Targets of `mov pc, rX` fed by a table whose base comes from a literal,
    when every entry lands inside the function (a switch, not a call)."""
    for ins in reversed(instructions[max(0, position - 6):position]):
        if ins.mnemonic == "ldr" and "[pc" in ins.operands:
            literal = int(re.match(r"\(([0-9a-f]+)", ins.comment).group(1), 16)
            table = words.get(literal)
            targets = []
            while table is not None and table + 4 * len(targets) in words:
                entry = words[table + 4 * len(targets)] & ~1
                if not start <= entry < end:
                    break
                targets.append(entry)
            return targets
    return []


# --------------------------------------------------------------------------- stack


def su_frames(su_dir):
    """Frames from -fstack-usage, keyed by the assembler name found in the .ci files."""
    by_location = {}
    qualifiers = {}
    for su in sorted(pathlib.Path(su_dir).rglob("*.su")):
        for line in su.read_text().splitlines():
            location_and_name, size, qualifier = line.rsplit("\t", 2)
            path, row, column, _name = location_and_name.split(":", 3)
            key = f"{path}:{row}:{column}"
            by_location[key] = int(size)
            qualifiers[key] = qualifier
    frames = {}
    unbounded = []
    node = re.compile(r'node: \{ title: "([^"]+)" label: "[^"\\]*\\n([^"\\]+)\\n')
    for ci in sorted(pathlib.Path(su_dir).rglob("*.ci")):
        for title, location in node.findall(ci.read_text()):
            if location in by_location:
                name = title.rsplit(":", 1)[-1]
                frames[name] = by_location[location]
                if qualifiers[location] not in ("static", "dynamic,bounded"):
                    unbounded.append(name)
    return frames, unbounded


def register_count(operands):
    return len([r for r in operands.strip("{} ").split(",") if r.strip()])


def prologue_frame(instructions):
    """Frame of a function without .su data: every push and sp decrement, summed."""
    total = 0
    for ins in instructions:
        if ins.mnemonic == "push":
            total += 4 * register_count(ins.operands)
        elif ins.mnemonic == "sub" and ins.operands.startswith("sp,"):
            total += int(ins.operands.split("#")[1], 0)
    return total


TARGET = re.compile(r"^([0-9a-f]+) <([^>+]+)(\+0x[0-9a-f]+)?>")


def call_graph(functions, table, words):
    """Callees of each function from bl and branches that leave the function."""
    edges = {}
    indirect = {}
    switches = {}
    for name, instructions in functions.items():
        start, size, _ = table.get(name, (instructions[0].address if instructions else 0, 0, "t"))
        callees = set()
        for position, ins in enumerate(instructions):
            base = ins.mnemonic.split(".")[0]
            if base == "mov" and ins.operands.startswith("pc"):
                targets = jump_table_targets(instructions, position, words, start, start + size)
                if targets:
                    switches[name] = len(targets)
                    continue
            if base in ("blx",) or (base == "bx" and ins.operands != "lr") or (
                    base == "mov" and ins.operands.startswith("pc")):
                indirect.setdefault(name, []).append(ins)
                continue
            if base == "bl" or base.startswith("b") and base not in ("bx", "bics", "bkpt"):
                target = TARGET.match(ins.operands)
                if not target:
                    continue
                address = int(target.group(1), 16)
                if base == "bl" or not (start <= address < start + max(size, 1)):
                    callee = target.group(2)
                    if callee != name:
                        callees.add(callee)
        edges[name] = callees
    # A long-branch veneer jumps to the function its name carries.
    for name in list(edges):
        veneer = re.match(r"^__(.+)_veneer$", name)
        if veneer:
            edges[name] = {veneer.group(1)}
            indirect.pop(name, None)
    return edges, indirect, switches


class StackModel:
    def __init__(self, functions, table, su, edges):
        self.functions = functions
        self.su = su
        self.edges = edges
        self.table = table
        self.memo = {}
        self.recursive = set()

    def frame(self, name):
        if name in self.su:
            return self.su[name], ".su"
        if re.match(r"^__.+_veneer$", name):
            return 0, "veneer"  # pushes r0 and pops it again before the jump
        return prologue_frame(self.functions.get(name, [])), "disassembly"

    def deepest(self, name, active=()):
        """(bytes, path) of the deepest call chain starting in `name`."""
        if name in self.memo:
            return self.memo[name]
        if name in active:
            self.recursive.add(name)
            return 0, []
        own, _ = self.frame(name)
        best = (own, [name])
        for callee in sorted(self.edges.get(name, ())):
            depth, path = self.deepest(callee, active + (name,))
            if own + depth > best[0]:
                best = (own + depth, [name] + path)
        self.memo[name] = best
        return best


# --------------------------------------------------------------------------- clock branch

CONDITIONS = {
    "eq": lambda f: f["Z"], "ne": lambda f: not f["Z"],
    "cs": lambda f: f["C"], "hs": lambda f: f["C"], "cc": lambda f: not f["C"], "lo": lambda f: not f["C"],
    "mi": lambda f: f["N"], "pl": lambda f: not f["N"], "vs": lambda f: f["V"], "vc": lambda f: not f["V"],
    "hi": lambda f: f["C"] and not f["Z"], "ls": lambda f: not f["C"] or f["Z"],
    "ge": lambda f: f["N"] == f["V"], "lt": lambda f: f["N"] != f["V"],
    "gt": lambda f: not f["Z"] and f["N"] == f["V"], "le": lambda f: f["Z"] or f["N"] != f["V"],
}
REGISTER_ALIASES = {"sb": "r9", "sl": "r10", "fp": "r11", "ip": "r12"}
M32 = 0xFFFFFFFF


class UnsupportedInstruction(Exception):
    pass


class Thumb:
    """Just enough of Thumb-1 to follow a handler; each instruction charged
    by the emulator's cost table."""

    def __init__(self, instructions, words, memory, costs, timer_iidx=0):
        self.costs = costs
        self.code = {ins.address: ins for ins in instructions}
        self.timer_iidx = timer_iidx
        self.words = words
        self.memory = memory  # address -> byte for RAM variables
        self.reg = {f"r{i}": 0 for i in range(13)}
        self.reg.update(sp=0x20001000, lr=EXC_RETURN, pc=0)
        self.flags = {"N": False, "Z": False, "C": False, "V": False}
        self.stack = {}
        self.stores = []

    def r(self, name):
        name = REGISTER_ALIASES.get(name.strip(), name.strip())
        return self.reg[name]

    def w(self, name, value):
        name = REGISTER_ALIASES.get(name.strip(), name.strip())
        self.reg[name] = value & M32

    def operand(self, text):
        text = text.strip()
        return int(text[1:], 0) & M32 if text.startswith("#") else self.r(text)

    def nz(self, value):
        self.flags["N"] = bool(value & 0x80000000)
        self.flags["Z"] = (value & M32) == 0

    def add(self, a, b, carry_in=0):
        total = a + b + carry_in
        result = total & M32
        self.nz(result)
        self.flags["C"] = total > M32
        self.flags["V"] = bool(~(a ^ b) & (a ^ result) & 0x80000000)
        return result

    def load(self, address, size):
        if address == GPIOA_IIDX:
            return IIDX_CLK_IN
        if address == TIMG0_IIDX:
            return self.timer_iidx
        if address in self.stack:
            return self.stack[address]
        if address in self.words and size == 4:
            return self.words[address]
        return sum(self.memory.get(address + i, 0) << (8 * i) for i in range(size))

    def address(self, text):
        inner = text.strip()[1:-1].split(",")
        base = self.r(inner[0])
        offset = self.operand(inner[1]) if len(inner) > 1 else 0
        return (base + offset) & M32

    def step(self, ins):
        """Executes one instruction; returns its cycles."""
        m = ins.mnemonic.split(".")[0]
        ops = [o.strip() for o in re.split(r",\s*(?![^\[]*\])", ins.operands)] if ins.operands else []
        next_pc = ins.address + (4 if m == "bl" else 2)
        cycles, taken_extra = self.costs.cost(ins.halfwords[0], ins.halfwords[1], ins.address)
        if m in ("ldr", "ldrb", "ldrh", "ldrsb", "ldrsh"):
            if "[pc" in ins.operands:
                address = int(re.match(r"\(([0-9a-f]+)", ins.comment).group(1), 16)
            else:
                address = self.address(ops[1])
            size = {"ldr": 4, "ldrb": 1, "ldrsb": 1, "ldrh": 2, "ldrsh": 2}[m]
            value = self.load(address, size)
            if m == "ldrsb" and value & 0x80:
                value |= 0xFFFFFF00
            if m == "ldrsh" and value & 0x8000:
                value |= 0xFFFF0000
            self.w(ops[0], value)
        elif m in ("str", "strb", "strh"):
            address = self.address(ops[1])
            size = {"str": 4, "strb": 1, "strh": 2}[m]
            value = self.r(ops[0]) & ((1 << (8 * size)) - 1)
            self.stores.append((address, value))
            for i in range(size):
                self.memory[address + i] = (value >> (8 * i)) & 0xFF
        elif m in ("movs", "mov"):
            value = self.operand(ops[1])
            self.w(ops[0], value)
            if m == "movs":
                self.nz(value)
        elif m in ("adds", "add", "subs", "sub", "cmp", "cmn"):
            if len(ops) == 2:
                ops = [ops[0], ops[0], ops[1]] if m not in ("cmp", "cmn") else ops
            a = self.operand(ops[-2]) if m in ("cmp", "cmn") else self.r(ops[1])
            b = self.operand(ops[-1])
            if m in ("subs", "sub", "cmp"):
                result = self.add(a, (~b) & M32, 1)
            else:
                result = self.add(a, b)
            if m not in ("cmp", "cmn"):
                self.w(ops[0], result)
        elif m in ("ands", "orrs", "eors", "bics", "tst"):
            a = self.r(ops[0])
            b = self.operand(ops[1])
            result = {"ands": a & b, "tst": a & b, "orrs": a | b, "eors": a ^ b, "bics": a & ~b & M32}[m]
            self.nz(result)
            if m != "tst":
                self.w(ops[0], result)
        elif m in ("lsls", "lsrs", "asrs"):
            source, amount = (ops[1], ops[2]) if len(ops) == 3 else (ops[0], ops[1])
            value = self.r(source)
            shift = self.operand(amount) & 0xFF
            if m == "lsls":
                result = (value << shift) & M32
                if shift:
                    self.flags["C"] = bool((value << shift) & (1 << 32))
            elif m == "lsrs":
                shift = shift or (32 if amount.startswith("#") else 0)
                result = value >> shift
                if shift:
                    self.flags["C"] = bool((value >> (shift - 1)) & 1)
            else:
                signed = value - (1 << 32) if value & 0x80000000 else value
                shift = shift or (32 if amount.startswith("#") else 0)
                result = (signed >> min(shift, 31)) & M32
                if shift:
                    self.flags["C"] = bool((signed >> (min(shift, 32) - 1)) & 1)
            self.nz(result)
            self.w(ops[0], result)
        elif m in ("sxtb", "uxtb", "sxth", "uxth"):
            value = self.r(ops[1])
            bits = 8 if m.endswith("b") else 16
            value &= (1 << bits) - 1
            if m.startswith("s") and value & (1 << (bits - 1)):
                value |= M32 & ~((1 << bits) - 1)
            self.w(ops[0], value)
        elif m in ("negs", "rsbs"):
            self.w(ops[0], self.add(0, (~self.r(ops[1])) & M32, 1))
        elif m == "mvns":
            value = ~self.r(ops[1]) & M32
            self.nz(value)
            self.w(ops[0], value)
        elif m == "muls":
            value = (self.r(ops[1]) * self.r(ops[0])) & M32
            self.nz(value)
            self.w(ops[0], value)
        elif m == "push":
            registers = [r.strip() for r in ins.operands.strip("{}").split(",")]
            for name in reversed(registers):
                self.reg["sp"] -= 4
                self.stack[self.reg["sp"]] = self.r(name)
        elif m == "pop":
            registers = [r.strip() for r in ins.operands.strip("{}").split(",")]
            for name in registers:
                value = self.stack.get(self.reg["sp"], 0)
                self.reg["sp"] += 4
                if name == "pc":
                    next_pc = value
                else:
                    self.w(name, value)
        elif m == "bx":
            next_pc = self.r(ops[0])
        elif m == "bl":
            self.reg["lr"] = next_pc
            next_pc = int(ops[0].split()[0], 16)
        elif m == "b" or (m.startswith("b") and m[1:] in CONDITIONS):
            condition = m[1:]
            if not condition or CONDITIONS[condition](self.flags):
                next_pc = int(ops[0].split()[0], 16)
                cycles += taken_extra
        elif m == "nop":
            pass
        else:
            raise UnsupportedInstruction(f"{ins.address:x}: {ins.mnemonic} {ins.operands}")
        self.reg["pc"] = next_pc
        return cycles


def clock_branch(functions, words, table, costs):
    """Runs GROUP1_IRQHandler with IIDX = CLK_IN for every frame position and
    bit value, and with a frame time-out pending at the timer (the edge then
    sends bit 0, whatever the index; index given as None); returns
    [(index, bit, instructions, cycles, register)]."""
    code = [ins for instructions in functions.values() for ins in instructions]
    entry = table["GROUP1_IRQHandler"][0]
    index_address = table["index"][0]
    reg_address = table["reg"][0]
    results = []
    cases = [(index, bit, index, 0) for index in range(-1, 8) for bit in (0, 1)]
    cases += [(None, bit, 5, IIDX_TIMER_LOAD) for bit in (0, 1)]
    for shown, bit, index, timer_iidx in cases:
        position = 0 if timer_iidx else index
        digital = (bit << position) if position >= 0 else 0
        memory = {index_address: index & 0xFF, reg_address: digital}
        cpu = Thumb(code, words, memory, costs, timer_iidx)
        cpu.reg["pc"] = entry
        count = 0
        cycles = 0
        written = None
        while written is None:
            ins = cpu.code.get(cpu.reg["pc"])
            if ins is None or count > 200:
                raise RuntimeError("left the handler without writing DATA_OUT")
            cycles += cpu.step(ins)
            count += 1
            for address, value in cpu.stores:
                if address in (GPIOA_DOUTSET, GPIOA_DOUTCLR) and value & PIN_DATA_OUT:
                    written = "DOUTSET31_0" if address == GPIOA_DOUTSET else "DOUTCLR31_0"
            cpu.stores.clear()
        expected = "DOUTSET31_0" if (position >= 0 and bit) else "DOUTCLR31_0"
        if written != expected:
            raise RuntimeError(f"index {shown}, bit {bit}: wrote {written}, expected {expected}")
        results.append((shown, bit, count, cycles, written))
    return results


# --------------------------------------------------------------------------- report


def verdict(value, goal):
    return "met" if value <= goal else "NOT met"


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--elf", required=True)
    parser.add_argument("--su-dir", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--map", help="linker map, to split off library code")
    parser.add_argument("--objdump", default="arm-none-eabi-objdump")
    parser.add_argument("--nm", default="arm-none-eabi-nm")
    parser.add_argument("--size", default="arm-none-eabi-size")
    args = parser.parse_args()

    sizes = section_sizes(args.size, args.elf)
    table = symbols(args.nm, args.elf)
    functions, words = disassemble(args.objdump, args.elf)
    su, unbounded = su_frames(args.su_dir)
    data = dict(words)
    data.update(constant_words(args.objdump, args.elf))
    edges, indirect, switches = call_graph(functions, table, data)
    model = StackModel(functions, table, su, edges)

    def size(name):
        return sizes.get(name, (0, 0))[0]

    flash_sections = [".isr_vector", ".text", ".rodata", ".ARM.exidx", ".init_array", ".ramfunc", ".data"]
    flash = sum(size(s) for s in flash_sections)
    flash_end = max(addr + sz for name, (sz, addr) in sizes.items() if name in flash_sections and addr < 0x20000000)
    flash_end = max(flash_end, table.get("__flash_image_end__", (0, 0, ""))[0])
    static_ram = size(".ramfunc") + size(".data") + size(".bss")
    stack_top = table.get("__StackTop", (0, 0, ""))[0]
    if not stack_top:
        stack_top = int(run(args.nm, args.elf).split("__StackTop")[0].split()[-2], 16)

    foreground, fg_path = model.deepest("_c_int00")
    systick, st_path = model.deepest("SysTick_Handler")
    urgent = max(model.deepest(h) + (h,) for h in ("GROUP1_IRQHandler", "TIMG0_IRQHandler"))
    worst = foreground + EXCEPTION_FRAME + systick + EXCEPTION_FRAME + urgent[0]

    costs = CostTable(COST_TABLE, CPUSS_REGISTERS)
    clock = clock_branch(functions, words, table, costs)
    fewest = min(c[2] for c in clock)
    most = max(c[2] for c in clock)
    least_cycles = min(c[3] for c in clock)
    most_cycles = max(c[3] for c in clock)
    edge_cycles = costs.exception_entry + most_cycles

    libraries = library_code(args.map) if args.map else {}

    def chain(path):
        return " -> ".join(f"{n} ({model.frame(n)[0]})" for n in path)

    lines = []
    out = lines.append
    out("MSPM0L1306 image report (measured from build/target/firmware.elf)")
    out("")
    out("Memory")
    out(f"  flash used (text + data):      {flash:6d} B  "
        f"(.isr_vector {size('.isr_vector')}, .text {size('.text')}, .rodata {size('.rodata')}, "
        f".ARM.exidx {size('.ARM.exidx')}, .ramfunc {size('.ramfunc')}, .data {size('.data')})")
    out(f"  image ends at 0x{flash_end:04X}; calibration sector 0x{CALIBRATION_SECTOR:04X}..0xF3FF "
        f"{'free' if flash_end <= CALIBRATION_SECTOR else 'OVERLAPPED'}")
    for archive, amount in sorted(libraries.items()):
        out(f"    of which from {archive}: {amount} B")
    out(f"  static RAM (data + bss):       {static_ram:6d} B  "
        f"(.ramfunc {size('.ramfunc')}, .data {size('.data')}, .bss {size('.bss')})")
    out(f"  stack reserved:                {STACK_SIZE:6d} B, initial SP 0x{stack_top:08X}; "
        f"static RAM + stack = {static_ram + STACK_SIZE} of {SRAM_SIZE} B")
    out("")
    out("Worst-case stack (frames in bytes; .su where the compiler made the function, prologue otherwise)")
    out(f"  deepest foreground path:       {foreground:6d} B  {chain(fg_path)}")
    out(f"  + exception frame:             {EXCEPTION_FRAME:6d} B  (8 words + alignment word)")
    out(f"  + SysTick handler:             {systick:6d} B  {chain(st_path)}")
    out(f"  + exception frame:             {EXCEPTION_FRAME:6d} B")
    out(f"  + deepest priority-0 handler:  {urgent[0]:6d} B  {chain(urgent[1])}")
    out(f"  = worst case:                  {worst:6d} B  (of {STACK_SIZE} B reserved)")
    if model.recursive:
        out(f"  WARNING recursion through: {', '.join(sorted(model.recursive))}")
    if unbounded:
        out(f"  WARNING unbounded frames: {', '.join(sorted(unbounded))}")
    if indirect:
        out(f"  WARNING indirect calls not followed in: {', '.join(sorted(indirect))}")
    for name, count in sorted(switches.items()):
        out(f"  {name}: one computed jump, a {count}-entry table whose targets all lie inside it (no call)")
    out("")
    out(f"Clock branch of GROUP1_IRQHandler (IIDX = PA3), entry to the DATA_OUT store, all {len(clock)} cases")
    out(f"  instructions:                  {fewest}..{most}")
    out(f"  cycles (the emulator's model): {least_cycles}..{most_cycles} ({costs.wait} flash wait, CPUSS.CTL {costs.ctl:#x})")
    out(f"  from the edge incl. {costs.exception_entry}-cycle entry: up to {edge_cycles} cycles "
        f"({edge_cycles / 32:.2f} us at 32 MHz)")
    out("  (bus-bridge and pin synchroniser delays come on top; not modelled)")
    for index, bit, count, cycles, written in clock:
        where = f"index {index:2d}" if index is not None else "time-out pending"
        out(f"    {where} bit {bit}: {count:2d} instructions, {cycles:2d} cycles, {written}")
    out("")
    out("Goals")
    out(f"  flash <= {GOAL_FLASH} B:            {flash} B, {verdict(flash, GOAL_FLASH)}")
    out(f"  static RAM <= {GOAL_RAM} B:        {static_ram} B, {verdict(static_ram, GOAL_RAM)}")
    out(f"  stack <= {GOAL_STACK} B:             {worst} B, {verdict(worst, GOAL_STACK)}")
    out(f"  clock branch <= {GOAL_CLOCK_CYCLES} cycles:    {edge_cycles} cycles, "
        f"{verdict(edge_cycles, GOAL_CLOCK_CYCLES)}")

    text = "\n".join(lines) + "\n"
    pathlib.Path(args.output).write_text(text)
    goals = text[text.index("Goals"):]
    sys.stdout.write(f"{args.output}\n{goals}")
    if flash_end > CALIBRATION_SECTOR or static_ram + STACK_SIZE > SRAM_SIZE:
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
