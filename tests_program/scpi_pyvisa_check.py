"""A lab script as users write them, with PyVISA's own socket back-end, against a running
ZentavoGen. Usage: scpi_pyvisa_check.py PORT (groups|errors|presets|opc)
Exits 0 when every check held; prints what differed otherwise. "opc" prints the monotonic
time right after the *OPC? answer."""
import sys
import time

import pyvisa

port, mode = sys.argv[1], sys.argv[2]
rm = pyvisa.ResourceManager("@py")
inst = rm.open_resource(f"TCPIP0::127.0.0.1::{port}::SOCKET",
                        read_termination="\n", write_termination="\n", timeout=10000)
failures = []


def query(text):
    return inst.query(text).strip()


def expect(query_text, expected, what=None):
    got = query(query_text)
    if got != expected:
        failures.append(f"{what or query_text}: {got!r}, expected {expected!r}")


def no_error(after):
    got = query("SYST:ERR?")
    if got != '0,"No error"':
        failures.append(f"after {after}: {got}")


# Each row: a setting and the answer its query gives back.
GROUPS = [
    ("OUTP:POW ON", "OUTP:POW?", "1"),
    # The level chain is on: muting the right channel mutes both, as on the front panel.
    ("OUTP2 OFF", "OUTP1?", "0"),
    ("VOLT:COUP OFF", "VOLT:COUP?", "0"),
    ("OUTP1 ON", "OUTP1?;OUTP2?", "1;0"),
    ("FREQ:COUP OFF", "SOUR2:FREQ:COUP?", "0"),
    ("SOUR2:FREQ 1234.5", "SOUR2:FREQ?", "1234"),
    ("SOUR1:FREQ 2.5 kHz", "SOUR1:FREQ?;:SOUR2:FREQ?", "2500;1234"),
    ("SOUR2:FUNC TRI", "SOUR2:FUNC?;:SOUR1:FUNC?", "TRI;SIN"),
    ("FUNC SQUARE", "FUNC?", "SQU"),
    ("SOUR2:PHAS -90", "SOUR2:PHAS?", "-90"),
    ("VOLT:ATT:COUP OFF", "VOLT:ATT:COUP?", "0"),
    ("SOUR2:VOLT:ATT -20 DB", "SOUR2:VOLT:ATT?;:SOUR1:VOLT:ATT?", "-20;0"),
    ("SOUR2:VOLT -7", "SYST:ERR?", '-222,"Data out of range"'),
    (None, "SOUR2:VOLT?", "100"),
    ("SOUR2:VOLT 50", "SOUR2:VOLT?;VOLT:WORD?", "50.00076295;32768"),
    ("VOLT:WORD 66", "VOLT?", "0.1007095445"),
    # A step every 1000 s: the shipped preset steps every 10 ms, which would move the frequency.
    ("SOUR2:SWE:FREQ:TIME 1000", None, None),
    ("SOUR2:FREQ:MODE SWE", "SOUR2:FREQ:MODE?", "SWE"),
    ("SOUR2:FREQ:MODE FIX", "SOUR2:FREQ:MODE?", "FIX"),
    ("SOUR1:VOLT:MODE SWE;MODE FIX", "VOLT:MODE?", "FIX"),
    ("SOUR2:SWE:FREQ:UNIT SEM", "SOUR2:SWE:FREQ:UNIT?", "SEM"),
    ("SOUR2:SWE:FREQ:STEP 3", "SOUR2:SWE:FREQ:STEP?", "3"),
    ("SOUR2:SWE:FREQ:TIME 0.5", "SOUR2:SWE:FREQ:TIME?", "0.5"),
    ("SOUR2:SWE:FREQ:LOW 100;UPP 5000", "SOUR2:SWE:FREQ:LOW?;UPP?", "100;5000"),
    ("SOUR2:SWE:FREQ:END REV;DIR DOWN", "SOUR2:SWE:FREQ:END?;DIR?", "REV;DOWN"),
    ("SOUR2:SWE:VOLT:UNIT PMIL;STEP 500", "SOUR2:SWE:VOLT:UNIT?;STEP?", "PMIL;500"),
    ("SOUR2:SWE:VOLT:TIME 200 MS", "SOUR2:SWE:VOLT:TIME?", "0.2"),
    ("SOUR2:SWE:VOLT:LOW 10;UPP 90", "SOUR2:SWE:VOLT:LOW?;UPP?", "10.00076295;90.00076295"),
    ("SOUR2:SWE:VOLT:END MUTE;DIR UP", "SOUR2:SWE:VOLT:END?;DIR?", "MUTE;UP"),
    ("MOD:DISP ON", "MOD:DISP?", "1"),
    ("MOD:FM OFF;AM ON;AM:DEPT 40", "MOD:FM?;:MOD:AM?;:MOD:AM:DEPT?", "0;1;40"),
    ("MOD:NOIS ON", "MOD:NOIS?", "1"),
    ("MOD:LFO TRI;LFO:PER 2.5", "MOD:LFO?;:MOD:LFO:PER?", "TRI;2.5"),
    ("MOD:FREQ:UPP 3000;LOW 500", "MOD:FREQ:UPP?;LOW?", "3000;500"),
    (None, "MOD:STAT?", "STOP"),
    ("SYST:SOFT OFF", "SYST:SOFT?", "0"),
    ("SYST:HRES ON", "SYST:HRES?", "1"),
    ("SYST:HRES OFF", "SYST:HRES?", "0"),
    (None, "SYST:VERS?", "1999.0"),
]

if mode == "groups":
    expect("*IDN?", "Zentavo,ZentavoGen,0,2.0")
    for command, query_text, expected in GROUPS:
        if command:
            inst.write(command)
        if query_text:
            expect(query_text, expected, f"{command} -> {query_text}")
            no_error(command)
    devices = query("OUTP:DEV:CAT?")
    device = query("OUTP:DEV?")
    if device not in devices.split(","):
        failures.append(f"device {device} not in {devices}")
    inst.write(f"OUTP:DEV {device}")
    no_error("OUTP:DEV")
elif mode == "errors":
    inst.write("SOUR1:FREQ 440")
    inst.write("SOUR1:FRQ 500")
    expect("SYST:ERR?", '-113,"Undefined header"')
    expect("SOUR1:FREQ?", "440", "after the invalid header")
    inst.write("SOUR1:FREQ 30000")
    expect("SYST:ERR:COUN?", "1")
    expect("SYST:ERR?", '-222,"Data out of range"')
    expect("SYST:ERR?", '0,"No error"')
    expect("SOUR1:FREQ?", "440", "after the value out of range")
    inst.write('MMEM:STOR:STAT "../outside"')
    expect("SYST:ERR?", '-224,"Illegal parameter value"')
elif mode == "presets":
    inst.write("OUTP:POW ON")
    inst.write("SOUR1:FREQ 777;:SOUR2:PHAS 33;:VOLT:ATT:COUP OFF;:SOUR2:VOLT:ATT -6")
    inst.write('MMEM:STOR:STAT "scpi keep"')
    no_error("MMEM:STOR:STAT")
    expect("MMEM:LOAD:STAT?", '"scpi keep"')
    inst.write("SOUR1:FREQ 555;:SOUR2:PHAS 0;:SOUR2:VOLT:ATT 0")
    inst.write('MMEM:LOAD:STAT "scpi keep"')
    no_error("MMEM:LOAD:STAT")
    expect("SOUR1:FREQ?;:SOUR2:PHAS?;:SOUR2:VOLT:ATT?", "777;33;-6", "restored")
    if '"scpi keep"' not in query("MMEM:CAT?").split(","):
        failures.append("not listed")
elif mode == "opc":
    inst.write("OUTP:POW ON")
    expect("*OPC?", "1")
    inst.write("SOUR1:FREQ 440")
    answer = query("*OPC?")
    print(f"answered {time.monotonic():.6f}")
    if answer != "1":
        failures.append(f"*OPC? {answer}")

inst.close()
for f in failures:
    print("FAIL:", f)
sys.exit(1 if failures else 0)
