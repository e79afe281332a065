"""The user guide against the programs: every option a program's --help lists
is on the program's page, and every link of the guide leads to a file (and a
heading) that exists.

Environment: AUS_SOURCE_DIR, the source tree; AUS_PROGRAMS, NAME=EXE pairs
separated by ',' (the built programs and developer tools)."""

import os
import re
import subprocess
from pathlib import Path

import pytest

SOURCE = Path(os.environ.get("AUS_SOURCE_DIR", Path(__file__).resolve().parents[2]))
PROGRAMS = dict(pair.split("=", 1) for pair in os.environ.get("AUS_PROGRAMS", "").split(",") if pair)

# Where each program's options are documented.
PAGES = {
    "morvane": "docs/programs/morvane.md",
    "kestrovan": "docs/programs/kestrovan.md",
    "morvane-cht": "docs/programs/morvane-cht.md",
    "morvane-tta": "docs/programs/morvane-tta.md",
    "morvane-cct": "docs/programs/morvane-cct.md",
    "morvane-ttt": "docs/programs/morvane-ttt.md",
    "morvane-batch": "docs/programs/morvane-batch.md",
    "morvane-fit": "docs/programs/morvane-fit.md",
    "morvane-eqtable": "docs/programs/morvane-eqtable.md",
    "morvane-steel": "docs/programs/morvane-steel.md",
    "morvane-schedule": "docs/programs/morvane-schedule.md",
    "morvane-dilatometry": "docs/programs/morvane-dilatometry.md",
    "fit_network": "docs/tools/fit_network.md",
    "make_driving_force_table": "docs/tools/make_driving_force_table.md",
    "resolution_study": "docs/tools/resolution_study.md",
}


def options_in_help(text):
    """The option names of a help text: the first column of the option lines
    ("  -o,--output FILE  ...") of every group (Inputs:, Outputs:, ...), the
    names of its subcommands, and every option of a one-line "usage:" text."""
    names = set()
    section = ""
    for line in text.splitlines():
        if re.match(r"^\S.*:$", line):
            section = line
            continue
        if line.lower().startswith("usage:"):
            names.update(re.findall(r"(?<![\w-])--?[A-Za-z][\w-]*", line))
        elif section not in ("", "Subcommands:", "Positionals:") and re.match(r"^  -", line):
            names.update(line.split()[0].split(","))
        elif section == "Subcommands:" and re.match(r"^  \w", line):
            names.add(line.split()[0])
    return names


@pytest.mark.parametrize("program", sorted(PAGES))
def test_every_option_of_the_help_is_on_the_page(program):
    if program not in PROGRAMS:
        pytest.skip(f"{program} was not given in AUS_PROGRAMS")
    shown = subprocess.run([PROGRAMS[program], "--help"], capture_output=True, text=True, timeout=30)
    assert shown.returncode == 0, shown.stderr
    options = options_in_help(shown.stdout)
    assert options, f"no options read from the help of {program}:\n{shown.stdout}"
    page = (SOURCE / PAGES[program]).read_text(encoding="utf-8")
    missing = sorted(o for o in options if not re.search(r"`" + re.escape(o) + r"(?![\w-])", page))
    assert not missing, f"{PAGES[program]} does not name {missing}"


def test_options_in_help_reads_both_layouts():
    cli11 = ("Usage: p [OPTIONS] FILE\n\nOptions:\n  -h,--help   Print this\n"
             "  --resolve-dt SECONDS Needs: --resolve\n                Longest step, see --peak\n"
             "\nSubcommands:\n  merge   Join\n")
    assert options_in_help(cli11) == {"-h", "--help", "--resolve-dt", "merge"}
    grouped = ("Usage: p [OPTIONS] FILE\n   or: p merge OUT.csv\n\nInputs:\n  FILE   The steel\n  --steel FILE  Same\n"
               "\nRun:\n  -h,--help   Print this\n  --threads N   Threads, see --peak\n")
    assert options_in_help(grouped) == {"-h", "--help", "--steel", "--threads"}
    assert options_in_help("usage: t OUT.csv [--points N] [--dh J]\n") == {"--points", "--dh"}


def slug(heading):
    """The anchor of a Markdown heading, as the usual renderers make it."""
    return re.sub(r"[^\w\- ]", "", heading.strip().lower()).replace(" ", "-")


def guide_pages():
    return [SOURCE / "README.md", SOURCE / "tools/README.md", *sorted((SOURCE / "docs").rglob("*.md"))]


@pytest.mark.parametrize("page", guide_pages(), ids=lambda p: str(p.relative_to(SOURCE)))
def test_every_link_leads_somewhere(page):
    text = page.read_text(encoding="utf-8")
    broken = []
    for target, anchor in re.findall(r"\]\(([^)#\s]*)(#[^)\s]*)?\)", text):
        if re.match(r"\w+://", target):
            continue
        path = (page.parent / target).resolve() if target else page
        if not path.exists():
            broken.append(target)
        elif anchor and path.suffix == ".md":
            headings = re.findall(r"(?m)^#+ (.*)$", path.read_text(encoding="utf-8"))
            if anchor[1:] not in {slug(h) for h in headings}:
                broken.append(target + anchor)
    assert not broken, f"{page.relative_to(SOURCE)}: links to nothing: {broken}"


def table_rows():
    """The rows of "What every program reads, writes and defaults to" in
    docs/programs/README.md: program name -> its cells, without Markdown."""
    text = (SOURCE / "docs/programs/README.md").read_text(encoding="utf-8")
    table = text.split("## What every program reads, writes and defaults to", 1)[1]
    rows = {}
    for line in table.splitlines():
        cells = [c.strip() for c in re.split(r"(?<!\\)\|", line)[1:-1]]
        if len(cells) == 9 and cells[0].startswith("`"):
            rows[cells[0].strip("`")] = [c.replace("`", "").replace("\\|", "|") for c in cells[1:]]
    return rows


@pytest.mark.parametrize("program", sorted(p for p in PAGES if p.startswith(("morvane", "kestrovan"))))
def test_the_help_shows_the_programs_line_of_the_table(program):
    if program not in PROGRAMS:
        pytest.skip(f"{program} was not given in AUS_PROGRAMS")
    rows = table_rows()
    assert program in rows, f"docs/programs/README.md has no row for {program}"
    shown = subprocess.run([PROGRAMS[program], "--help"], capture_output=True, text=True, timeout=30).stdout
    for cell in rows[program]:
        if cell == "\u2014":
            continue
        cell = " ".join(re.sub("^\u2014 ", "none ", cell).split())
        assert cell in " ".join(shown.split()), f"the --help of {program} does not say '{cell}' of its line in the table"
