#!/usr/bin/python3
"""Prints a workbook as JSON, read with openpyxl (independent of the writer under test)."""
import datetime
import json
import sys

import openpyxl


def cell_json(cell):
    value = cell.value
    if isinstance(value, datetime.datetime):
        value = {"date": value.strftime("%Y-%m-%d")}
    return {"value": value, "format": cell.number_format, "bold": bool(cell.font and cell.font.b),
            "type": cell.data_type}


def main(path):
    wb = openpyxl.load_workbook(path)
    out = {"sheets": []}
    for ws in wb.worksheets:
        cells = {}
        for row in ws.iter_rows():
            for cell in row:
                if cell.value is not None:
                    cells[cell.coordinate] = cell_json(cell)
        widths = {k: d.width for k, d in ws.column_dimensions.items() if d.customWidth}
        out["sheets"].append({"name": ws.title, "state": ws.sheet_state, "cells": cells, "widths": widths,
                              "max_row": ws.max_row})
    json.dump(out, sys.stdout, ensure_ascii=False)


main(sys.argv[1])
