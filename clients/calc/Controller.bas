REM  PlateSolver.Controller: drives a resident plate_solver from the sheet
REM  "Parameters" through its flag file.
REM
REM  Solve        writes IN_FM.txt from C2:C10, asks for a job, waits for its
REM               answer and imports OUT_M.xls into sheet "Results"
REM  ResetSolver  asks the solver for a reset (3, answered with 0)
REM  StopSolver   asks the solver to end (Z)
REM
REM  Every macro writes what it did, or why it could not, into C16.
REM  A macro cannot be named Stop: that is a Basic statement.
Option Explicit

Private Const PARAMETER_SHEET = "Parameters"
Private Const RESULT_SHEET = "Results"
Private Const CHART_SHEET = "Chart"
Private Const STATUS_CELL = "C16"
Private Const DEFAULT_TIMEOUT = 60
REM  The flag is read this often while a macro waits for an answer (ms); the
REM  solver itself reads it once a second.
Private Const POLL_MS = 20
REM  A solver that is alive answers a reset within one of its sleeps (1 s) and
REM  the time of a job; a probe gives it this long (ms).
Private Const PROBE_MS = 2500

REM  The working directory whose solver answered this session's last request,
REM  so that the next job there need not probe first.
Private answeredDir As String

REM  The parameter file's nine lines: name, unit, and whether the value is an
REM  integer (read with atoi: a fraction would be cut off).
Private Function ParameterName(i As Integer) As String
    Dim names As Variant
    names = Array("load_type", "boundary_type", "elastic_modulus", "poisson_ratio", _
        "thickness", "load", "start_radius", "end_radius", "interval_count")
    ParameterName = names(i)
End Function

Private Function ParameterUnit(i As Integer) As String
    Dim units As Variant
    units = Array("-", "-", "N/mm2", "-", "mm", "N", "mm", "mm", "-")
    ParameterUnit = units(i)
End Function

Private Function IsIntegerParameter(i As Integer) As Boolean
    IsIntegerParameter = (i = 0 Or i = 1 Or i = 8)
End Function

REM  ---------------------------------------------------------------------
REM  The three macros
REM  ---------------------------------------------------------------------

Sub Solve
    Dim doc As Object, dir As String, timeoutMs As Double, text As String
    Dim lines(8) As String, intervals As Long, rows As Long, flagPath As String
    Dim state As String
    doc = ThisComponent
    On Error GoTo failed
    ' The results shown must never be an older job's: clear them first,
    ' whatever follows.
    state = "clearing the results"
    ClearResults(doc)
    state = "reading the parameters"
    If Not ReadSettings(doc, dir, timeoutMs) Then Exit Sub
    If Not ReadParameterLines(doc, lines, intervals) Then Exit Sub
    state = "looking for a solver"
    If Not EnsureSolver(doc, dir, timeoutMs) Then Exit Sub

    state = "writing IN_FM.txt"
    WriteParameterFile(dir & "/IN_FM.txt", lines)
    flagPath = dir & "/flag.txt"
    state = "asking for the job"
    WriteFlag(flagPath, "1")
    SetStatus(doc, "job asked at " & Format(Now, "hh:mm:ss") & "; waiting for the solver in " & dir)
    state = "waiting for the job"
    If Not WaitForFlag(flagPath, "2", timeoutMs) Then
        answeredDir = ""
        text = ReadFlag(flagPath)
        If text = "1" Then
            ' The request is not taken back: a solver that runs there still
            ' does the job, and one started later writes 0 over it.
            text = "; the 1 stays in flag.txt: a solver that runs there still does the job " & _
                "and writes 2, so Solve again once it has (or ResetSolver to take the request back)"
        Else
            text = ""
        End If
        SetStatus(doc, "error: no answer from the solver in " & dir & " within " & _
            CStr(timeoutMs / 1000) & " s (the flag reads " & FlagText(ReadFlag(flagPath)) & _
            "); nothing imported" & text)
        Exit Sub
    End If
    answeredDir = dir

    state = "importing OUT_M.xls"
    text = ImportResults(doc, dir & "/OUT_M.xls", intervals + 1, rows)
    If text <> "" Then
        SetStatus(doc, "error: " & text & "; nothing imported")
        Exit Sub
    End If
    RefreshCharts(doc, rows)
    SetStatus(doc, "done: " & CStr(rows) & " rows")
    Exit Sub
failed:
    SetStatus(doc, "error while " & state & ": " & Error$ & " (Basic error " & CStr(Err) & ")")
End Sub

Sub ResetSolver
    Dim doc As Object, dir As String, timeoutMs As Double, flagPath As String
    doc = ThisComponent
    On Error GoTo failed
    If Not ReadSettings(doc, dir, timeoutMs) Then Exit Sub
    flagPath = dir & "/flag.txt"
    If ReadFlag(flagPath) = "1" Then
        SetStatus(doc, "error: a job is running in " & dir & " (the flag reads 1); try again when it is done")
        Exit Sub
    End If
    WriteFlag(flagPath, "3")
    If WaitForFlag(flagPath, "0", timeoutMs) Then
        answeredDir = dir
        SetStatus(doc, "reset: the solver in " & dir & " answered 0")
    Else
        answeredDir = ""
        SetStatus(doc, "error: no answer to the reset from a solver in " & dir & " within " & _
            CStr(timeoutMs / 1000) & " s")
    End If
    Exit Sub
failed:
    SetStatus(doc, "error: " & Error$ & " (Basic error " & CStr(Err) & ")")
End Sub

Sub StopSolver
    Dim doc As Object, dir As String, timeoutMs As Double, flagPath As String
    doc = ThisComponent
    On Error GoTo failed
    If Not ReadSettings(doc, dir, timeoutMs) Then Exit Sub
    flagPath = dir & "/flag.txt"
    ' Every solver writes its flag first: without one, none runs here, and a
    ' Z written now would stop the next solver started here at once.
    If Not IsFile(flagPath) Then
        answeredDir = ""
        SetStatus(doc, "no solver to stop in " & dir & ": there is no flag.txt, so none runs there")
        Exit Sub
    End If
    ' A stop written while a job runs is overwritten by the job's answer:
    ' let a running job finish first.
    If ReadFlag(flagPath) = "1" Then
        If Not WaitForFlag(flagPath, "2", timeoutMs) Then
            SetStatus(doc, "error: a job in " & dir & " did not end within " & _
                CStr(timeoutMs / 1000) & " s; no stop sent")
            Exit Sub
        End If
    End If
    WriteFlag(flagPath, "Z")
    answeredDir = ""
    SetStatus(doc, "stop sent to the solver in " & dir & ": it ends within about 2 s")
    Exit Sub
failed:
    SetStatus(doc, "error: " & Error$ & " (Basic error " & CStr(Err) & ")")
End Sub

REM  ---------------------------------------------------------------------
REM  Cells
REM  ---------------------------------------------------------------------

Private Sub SetStatus(doc As Object, text As String)
    doc.Sheets.getByName(PARAMETER_SHEET).getCellRangeByName(STATUS_CELL).String = text
End Sub

REM  C12 the working directory, C14 the timeout in seconds (empty: 60).
Private Function ReadSettings(doc As Object, dir As String, timeoutMs As Double) As Boolean
    Dim sheet As Object, cell As Object
    ReadSettings = False
    sheet = doc.Sheets.getByName(PARAMETER_SHEET)
    dir = Trim(sheet.getCellRangeByName("C12").String)
    Do While Len(dir) > 1 And (Right(dir, 1) = "/" Or Right(dir, 1) = "\")
        dir = Left(dir, Len(dir) - 1)
    Loop
    If dir = "" Then
        SetStatus(doc, "error: C12 is empty: give the solver's working directory")
        Exit Function
    End If
    If Not IsDirectory(dir) Then
        SetStatus(doc, "error: C12: " & dir & " is not a directory")
        Exit Function
    End If
    cell = sheet.getCellRangeByName("C14")
    If cell.Type = com.sun.star.table.CellContentType.EMPTY Then
        timeoutMs = DEFAULT_TIMEOUT * 1000
    ElseIf cell.Type = com.sun.star.table.CellContentType.VALUE And cell.Value > 0 Then
        timeoutMs = cell.Value * 1000
    Else
        SetStatus(doc, "error: C14: the timeout must be a number of seconds above 0")
        Exit Function
    End If
    ReadSettings = True
End Function

REM  The nine lines of IN_FM.txt from C2:C10, and the interval count.
Private Function ReadParameterLines(doc As Object, lines() As String, intervals As Long) As Boolean
    Dim sheet As Object, cell As Object, i As Integer, v As Double, where As String
    ReadParameterLines = False
    sheet = doc.Sheets.getByName(PARAMETER_SHEET)
    For i = 0 To 8
        cell = sheet.getCellByPosition(2, i + 1)
        where = "C" & CStr(i + 2) & " (" & ParameterName(i) & ")"
        If Not HoldsNumber(cell) Then
            SetStatus(doc, "error: " & where & " holds no number")
            Exit Function
        End If
        v = cell.Value
        If IsIntegerParameter(i) Then
            If v <> Int(v) Or v < -2147483648# Or v > 2147483647# Then
                SetStatus(doc, "error: " & where & " must be a whole number (32-bit)")
                Exit Function
            End If
            If i = 8 Then intervals = v
        End If
        lines(i) = ParameterName(i) & Chr(9) & ParameterUnit(i) & Chr(9) & NumberText(v)
    Next i
    ReadParameterLines = True
End Function

REM  A number typed in, or a formula whose result is one.
Private Function HoldsNumber(cell As Object) As Boolean
    HoldsNumber = False
    If cell.getError() <> 0 Then Exit Function
    If cell.Type = com.sun.star.table.CellContentType.VALUE Then
        HoldsNumber = True
    ElseIf cell.Type = com.sun.star.table.CellContentType.FORMULA Then
        HoldsNumber = (cell.FormulaResultType2 = com.sun.star.sheet.FormulaResult.VALUE)
    End If
End Function

REM  ---------------------------------------------------------------------
REM  Numbers as the solver reads them
REM  ---------------------------------------------------------------------

REM  The text of x rounded to 17 significant digits (enough to read back as
REM  the same double), with a full stop whatever the office's locale, no
REM  digit grouping and no trailing zeros: 0.3 gives 0.29999999999999999,
REM  206000 gives 206000, 1E-7 gives 9.9999999999999995e-8.
REM  Str, CStr, Format and a cell's text follow the locale or stop at 14 or
REM  15 digits, and Basic's own arithmetic rounds a sum that comes near an
REM  operand's last bits (2^51 + 0.5 gives 2^51), so no digit split off x by
REM  arithmetic can be trusted.
REM  Instead the double's eight bytes (IEEE 754, as a data stream writes
REM  them) give its exact value m * 2^e, which is written out in decimal with
REM  whole numbers below 10^7 alone.
Function NumberText(ByVal value As Variant) As String
    Dim x As Double, pipe As Object, data As Object, raw() As Byte, b(7) As Integer, i As Long
    Dim negative As Boolean, exponent As Long, e As Long, limbs() As Double, after As Long
    pipe = CreateUnoService("com.sun.star.io.Pipe")
    data = CreateUnoService("com.sun.star.io.DataOutputStream")
    data.setOutputStream(pipe)
    x = value
    data.writeDouble(x)
    data.closeOutput()
    pipe.readBytes(raw, 8)
    For i = 0 To 7
        b(i) = raw(i)
        If b(i) < 0 Then b(i) = b(i) + 256
    Next i
    negative = b(0) >= 128
    exponent = (b(0) Mod 128) * 16 + b(1) \ 16
    If exponent = 2047 Then Error 6   ' an infinity or NaN: no number the solver reads
    ' The 52 fraction bits, behind the hidden 1 of a normal number.
    ReDim limbs(0)
    If exponent > 0 Then limbs(0) = 1
    MultiplyLimbs(limbs, 16)
    AddToLimbs(limbs, b(1) Mod 16)
    For i = 2 To 7
        MultiplyLimbs(limbs, 256)
        AddToLimbs(limbs, b(i))
    Next i
    If UBound(limbs) = 0 And limbs(0) = 0 Then
        If negative Then NumberText = "-0" Else NumberText = "0"
        Exit Function
    End If
    If exponent > 0 Then e = exponent - 1075 Else e = -1074
    after = 0
    If e >= 0 Then
        For i = 1 To e
            MultiplyLimbs(limbs, 2)
        Next i
    Else
        ' m * 2^e = m * 5^-e / 10^-e
        For i = 1 To -e
            MultiplyLimbs(limbs, 5)
        Next i
        after = -e
    End If
    NumberText = RoundedText(LimbDigits(limbs), after, 17)
    If negative Then NumberText = "-" & NumberText
End Function

Private Sub AddToLimbs(limbs() As Double, v As Double)
    Dim i As Long, t As Double, carry As Double, n As Long
    carry = v
    n = UBound(limbs)
    For i = 0 To n
        If carry = 0 Then Exit Sub
        t = limbs(i) + carry
        carry = Fix(t / 1000000#)
        limbs(i) = t - carry * 1000000#
    Next i
    If carry <> 0 Then
        ReDim Preserve limbs(n + 1)
        limbs(n + 1) = carry
    End If
End Sub

Private Sub MultiplyLimbs(limbs() As Double, factor As Double)
    Dim i As Long, t As Double, carry As Double, n As Long
    carry = 0
    n = UBound(limbs)
    For i = 0 To n
        t = limbs(i) * factor + carry
        carry = Fix(t / 1000000#)
        limbs(i) = t - carry * 1000000#
    Next i
    If carry <> 0 Then
        ReDim Preserve limbs(n + 1)
        limbs(n + 1) = carry
    End If
End Sub

REM  The decimal digits of a whole number in base 10^6 limbs, without
REM  leading zeros.
Private Function LimbDigits(limbs() As Double) As String
    Dim i As Long, j As Integer, v As Double, d As Double, s As String, part As String
    s = ""
    For i = 0 To UBound(limbs)
        v = limbs(i)
        part = ""
        For j = 1 To 6
            d = v - Fix(v / 10) * 10
            part = Chr(48 + d) & part
            v = Fix(v / 10)
        Next j
        s = part & s
    Next i
    i = 1
    Do While i < Len(s) And Mid(s, i, 1) = "0"
        i = i + 1
    Loop
    LimbDigits = Mid(s, i)
End Function

REM  digits * 10^-after, rounded to at most sig significant digits (half to
REM  even), as plain decimal text, or with an exponent when very large or
REM  small.
Private Function RoundedText(ByVal digits As String, ByVal after As Long, sig As Integer) As String
    Dim cut As Long, rest As String, up As Boolean, i As Long, point As Long, text As String
    If Len(digits) > sig Then
        cut = Len(digits) - sig
        rest = Mid(digits, sig + 1)
        digits = Left(digits, sig)
        after = after - cut
        If Left(rest, 1) > "5" Then
            up = True
        ElseIf Left(rest, 1) = "5" Then
            up = (Replace(Mid(rest, 2), "0", "") <> "") Or (InStr("13579", Right(digits, 1)) > 0)
        Else
            up = False
        End If
        If up Then
            i = Len(digits)
            Do While i >= 1
                If Mid(digits, i, 1) = "9" Then
                    Mid(digits, i, 1, "0")
                    i = i - 1
                Else
                    Mid(digits, i, 1, Chr(Asc(Mid(digits, i, 1)) + 1))
                    Exit Do
                End If
            Loop
            If i = 0 Then
                digits = "1" & Left(digits, Len(digits) - 1)
                after = after - 1
            End If
        End If
    End If
    Do While Len(digits) > 1 And Right(digits, 1) = "0"
        digits = Left(digits, Len(digits) - 1)
        after = after - 1
    Loop
    ' The decimal point stands after the point-th digit.
    point = Len(digits) - after
    If point > 21 Or point < -5 Then
        text = Left(digits, 1)
        If Len(digits) > 1 Then text = text & "." & Mid(digits, 2)
        RoundedText = text & "e" & CStr(point - 1)
    ElseIf after <= 0 Then
        RoundedText = digits & String(-after, "0")
    ElseIf point > 0 Then
        RoundedText = Left(digits, point) & "." & Mid(digits, point + 1)
    Else
        RoundedText = "0." & String(-point, "0") & digits
    End If
End Function

REM  ---------------------------------------------------------------------
REM  Files
REM  ---------------------------------------------------------------------

REM  Print # without a trailing semicolon: each line ends in a line feed,
REM  which the solver reads as it reads CR LF. (Print # with a semicolon at the
REM  end of the last line writes nothing of it; Write # adds quotes.)
Private Sub WriteParameterFile(path As String, lines() As String)
    Dim f As Integer, i As Integer
    f = FreeFile
    Open path For Output As #f
    Print #f, "name" & Chr(9) & "unit" & Chr(9) & "value"
    For i = 0 To 8
        Print #f, lines(i)
    Next i
    Close #f
End Sub

REM  Only the flag's first byte counts, so the line end that Print # adds
REM  does no harm.
Private Sub WriteFlag(path As String, code As String)
    Dim f As Integer
    f = FreeFile
    Open path For Output As #f
    Print #f, code
    Close #f
End Sub

REM  The flag's first character, or "" when the file is absent, empty, or
REM  cannot be read at this moment (the solver may be rewriting it).
Private Function ReadFlag(path As String) As String
    Dim sfa As Object, stream As Object, bytes() As Byte, n As Long
    ReadFlag = ""
    On Error GoTo unreadable
    sfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
    If Not sfa.exists(ConvertToURL(path)) Then Exit Function
    stream = sfa.openFileRead(ConvertToURL(path))
    n = stream.readBytes(bytes, 1)
    stream.closeInput()
    If n = 1 Then
        If bytes(0) >= 0 Then ReadFlag = Chr(bytes(0)) Else ReadFlag = Chr(bytes(0) + 256)
    End If
    Exit Function
unreadable:
    ReadFlag = ""
End Function

Private Function FlagText(code As String) As String
    If code = "" Then FlagText = "nothing" Else FlagText = code
End Function

REM  Polls the flag until its first byte is code, for at most timeoutMs.
Private Function WaitForFlag(path As String, code As String, timeoutMs As Double) As Boolean
    Dim started As Long
    started = GetSystemTicks()
    Do
        If ReadFlag(path) = code Then
            WaitForFlag = True
            Exit Function
        End If
        If GetSystemTicks() - started > timeoutMs Then Exit Do
        Wait POLL_MS
    Loop
    WaitForFlag = False
End Function

Private Function IsDirectory(path As String) As Boolean
    Dim sfa As Object
    On Error GoTo nope
    sfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
    IsDirectory = sfa.isFolder(ConvertToURL(path))
    Exit Function
nope:
    IsDirectory = False
End Function

Private Function IsFile(path As String) As Boolean
    Dim sfa As Object
    On Error GoTo nope
    sfa = CreateUnoService("com.sun.star.ucb.SimpleFileAccess")
    IsFile = sfa.exists(ConvertToURL(path)) And Not sfa.isFolder(ConvertToURL(path))
    Exit Function
nope:
    IsFile = False
End Function

REM  ---------------------------------------------------------------------
REM  The solver process
REM  ---------------------------------------------------------------------

Private Function OnWindows() As Boolean
    OnWindows = (GetGUIType() = 1)
End Function

REM  C13, or when it is empty: the workbook's own folder, then ../../bin from
REM  it (the installed layout, PREFIX/share/plate_solver beside PREFIX/bin),
REM  then every folder on PATH. "" when none holds the solver.
Private Function FindSolver(doc As Object) As String
    Dim given As String, name As String, folder As String, candidates As Variant
    Dim pathList As String, separator As String, i As Long, sep As String
    FindSolver = ""
    given = Trim(doc.Sheets.getByName(PARAMETER_SHEET).getCellRangeByName("C13").String)
    If given <> "" Then
        If IsFile(given) Then FindSolver = given
        Exit Function
    End If
    If OnWindows() Then
        name = "plate_solver.exe"
        separator = ";"
        sep = "\"
    Else
        name = "plate_solver"
        separator = ":"
        sep = "/"
    End If
    If doc.hasLocation() Then
        folder = ConvertFromURL(doc.getURL())
        folder = Left(folder, Len(folder) - Len(FileNamePart(folder)) - 1)
        If IsFile(folder & sep & name) Then
            FindSolver = folder & sep & name
            Exit Function
        End If
        If IsFile(folder & sep & ".." & sep & ".." & sep & "bin" & sep & name) Then
            FindSolver = folder & sep & ".." & sep & ".." & sep & "bin" & sep & name
            Exit Function
        End If
    End If
    pathList = Environ("PATH")
    candidates = Split(pathList, separator)
    For i = LBound(candidates) To UBound(candidates)
        If candidates(i) <> "" Then
            If IsFile(candidates(i) & sep & name) Then
                FindSolver = candidates(i) & sep & name
                Exit Function
            End If
        End If
    Next i
End Function

Private Function FileNamePart(path As String) As String
    Dim i As Long
    For i = Len(path) To 1 Step -1
        If Mid(path, i, 1) = "/" Or Mid(path, i, 1) = "\" Then Exit For
    Next i
    FileNamePart = Mid(path, i + 1)
End Function

REM  A solver answers in dir, or one is started there. A solver that answered
REM  this session's last request in dir is taken to be there still while the
REM  flag holds its answer; otherwise a reset is the probe: a live solver
REM  answers it with 0 within a second or so.
Private Function EnsureSolver(doc As Object, dir As String, timeoutMs As Double) As Boolean
    Dim flagPath As String, code As String, solver As String
    EnsureSolver = False
    flagPath = dir & "/flag.txt"
    code = ReadFlag(flagPath)
    If code = "1" Then
        SetStatus(doc, "error: a job is running in " & dir & " (the flag reads 1); try again when it is done")
        Exit Function
    End If
    If answeredDir = dir And (code = "0" Or code = "2") Then
        EnsureSolver = True
        Exit Function
    End If
    ' A flag that is there but empty may be one that a live solver is
    ' rewriting: probe it too. Only a missing flag or a Z is no solver.
    If code <> "Z" And IsFile(flagPath) Then
        SetStatus(doc, "probing for a solver in " & dir)
        WriteFlag(flagPath, "3")
        If WaitForFlag(flagPath, "0", PROBE_MS) Then
            EnsureSolver = True
            Exit Function
        End If
    End If

    solver = FindSolver(doc)
    If solver = "" Then
        SetStatus(doc, "error: no solver found: C13 is empty or names no file, and neither " & _
            "the workbook's folder, ../../bin from it nor PATH holds plate_solver")
        Exit Function
    End If
    If InStr(dir, """") > 0 Or InStr(solver, """") > 0 Then
        SetStatus(doc, "error: a double quote in the directory or the solver's path cannot be passed to the shell")
        Exit Function
    End If
    ' A fresh solver writes 0 first: with the old flag gone, its 0 is the sign
    ' that it runs. A Z stays: a solver that has still to read it holds the
    ' directory's lock, and the new one waits while the flag reads Z until
    ' the old one has ended; neither ever writes 0 over a Z but the new one.
    If code <> "Z" And IsFile(flagPath) Then Kill flagPath
    SetStatus(doc, "starting " & solver & " in " & dir)
    StartSolver(dir, solver)
    If Not WaitForFlag(flagPath, "0", timeoutMs) Then
        SetStatus(doc, "error: the solver started in " & dir & " (" & solver & ") did not answer within " & _
            CStr(timeoutMs / 1000) & " s; nothing imported")
        Exit Function
    End If
    EnsureSolver = True
End Function

REM  Basic's Shell cannot set a working directory, so a shell changes into dir
REM  and then becomes the solver. Single quotes in a path are closed, escaped
REM  and reopened for /bin/sh.
Private Sub StartSolver(dir As String, solver As String)
    If OnWindows() Then
        Shell("cmd.exe", 0, "/c cd /d """ & dir & """ && """ & solver & """", False)
    Else
        Shell("/bin/sh", 0, "-c ""cd '" & ShellQuoted(dir) & "' && exec '" & ShellQuoted(solver) & "'""", False)
    End If
End Sub

Private Function ShellQuoted(s As String) As String
    ShellQuoted = Join(Split(s, "'"), "'\''")
End Function

REM  ---------------------------------------------------------------------
REM  Results
REM  ---------------------------------------------------------------------

Private Sub ClearResults(doc As Object)
    Dim sheet As Object, cursor As Object
    sheet = doc.Sheets.getByName(RESULT_SHEET)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    ' VALUE, DATETIME, STRING, ANNOTATION, FORMULA
    sheet.getCellRangeByPosition(0, 0, cursor.RangeAddress.EndColumn, cursor.RangeAddress.EndRow).clearContents(31)
End Sub

REM  Imports the table into sheet Results: the header in row 1, the numbers
REM  as numbers from row 2. The file is opened as text with tabs, Shift_JIS
REM  (character set 64, so the header reads as the solver wrote it) and the
REM  en-US number language (1033, so a full stop is the decimal mark whatever
REM  the office's locale), read only and closed at once, so that no lock file
REM  stays in the solver's directory and no old view of it remains.
REM  Returns "" when it imported expectedRows rows, else what was wrong.
Private Function ImportResults(doc As Object, path As String, expectedRows As Long, rows As Long) As String
    Dim args(3) As New com.sun.star.beans.PropertyValue
    Dim table As Object, sheet As Object, cursor As Object, data As Variant, r As Long, c As Integer
    Dim cols As Long, target As Object
    rows = 0
    If Not IsFile(path) Then
        ImportResults = "the solver answered, but there is no " & path
        Exit Function
    End If
    args(0).Name = "FilterName"
    args(0).Value = "Text - txt - csv (StarCalc)"
    args(1).Name = "FilterOptions"
    args(1).Value = "9,34,64,1,,1033"
    args(2).Name = "Hidden"
    args(2).Value = True
    args(3).Name = "ReadOnly"
    args(3).Value = True
    table = StarDesktop.loadComponentFromURL(ConvertToURL(path), "_blank", 0, args())
    If IsNull(table) Then
        ImportResults = "OUT_M.xls could not be opened"
        Exit Function
    End If
    sheet = table.Sheets.getByIndex(0)
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    rows = cursor.RangeAddress.EndRow
    cols = cursor.RangeAddress.EndColumn + 1
    data = sheet.getCellRangeByPosition(0, 0, cols - 1, rows).getDataArray()
    table.close(True)

    If cols <> 7 Then
        ImportResults = "OUT_M.xls has " & CStr(cols) & " columns, not 7"
        rows = 0
        Exit Function
    End If
    If rows <> expectedRows Then
        ImportResults = "OUT_M.xls has " & CStr(rows) & " rows, not interval_count + 1 = " & CStr(expectedRows)
        rows = 0
        Exit Function
    End If
    For r = 1 To rows
        For c = 0 To 6
            If c < 6 Or r < rows Then
                If VarType(data(r)(c)) <> V_DOUBLE Then
                    ImportResults = "OUT_M.xls row " & CStr(r + 1) & " column " & CStr(c + 1) & _
                        " is not a number: " & CStr(data(r)(c))
                    rows = 0
                    Exit Function
                End If
            End If
        Next c
    Next r
    target = doc.Sheets.getByName(RESULT_SHEET)
    target.getCellRangeByPosition(0, 0, 6, rows).setDataArray(data)
    ' The final row has no pitch error: its seventh cell stays empty.
    target.getCellByPosition(6, rows).clearContents(31)
    ImportResults = ""
End Function

REM  Three XY charts on sheet Chart, each of one column of Results against
REM  the radius (column A): w (B), Mr (E) and sigma_r (F), rows 1 to rows + 1.
Private Sub RefreshCharts(doc As Object, rows As Long)
    Dim charts As Object, names As Variant, columns As Variant, titles As Variant, i As Integer
    Dim yTitles As Variant, diagram As Object
    Dim ranges(1) As New com.sun.star.table.CellRangeAddress
    Dim rect As New com.sun.star.awt.Rectangle, resultIndex As Integer, chart As Object
    charts = doc.Sheets.getByName(CHART_SHEET).getCharts()
    names = Array("Deflection", "Moment", "Stress")
    columns = Array(1, 4, 5)
    titles = Array("Deflection w against r", "Radial moment Mr against r", "Radial stress " & Chr(963) & "r against r")
    ' The axes in the units of the parameter file: N and mm.
    yTitles = Array("w [mm]", "Mr [N" & Chr(183) & "mm/mm]", Chr(963) & "r [N/mm" & Chr(178) & "]")
    For i = 0 To doc.Sheets.getCount() - 1
        If doc.Sheets.getByIndex(i).Name = RESULT_SHEET Then resultIndex = i
    Next i
    For i = 0 To 2
        ranges(0).Sheet = resultIndex
        ranges(0).StartColumn = 0
        ranges(0).EndColumn = 0
        ranges(0).StartRow = 0
        ranges(0).EndRow = rows
        ranges(1).Sheet = resultIndex
        ranges(1).StartColumn = columns(i)
        ranges(1).EndColumn = columns(i)
        ranges(1).StartRow = 0
        ranges(1).EndRow = rows
        If charts.hasByName(names(i)) Then
            charts.getByName(names(i)).setRanges(ranges())
        Else
            rect.X = 500
            rect.Y = 1200 + i * 8200
            rect.Width = 16000
            rect.Height = 8000
            charts.addNewByName(names(i), rect, ranges(), True, False)
            chart = charts.getByName(names(i)).getEmbeddedObject()
            chart.setDiagram(chart.createInstance("com.sun.star.chart.XYDiagram"))
            chart.HasMainTitle = True
            chart.Title.String = titles(i)
        End If
        diagram = charts.getByName(names(i)).getEmbeddedObject().getDiagram()
        diagram.HasXAxisTitle = True
        diagram.XAxisTitle.String = "r [mm]"
        diagram.HasYAxisTitle = True
        diagram.YAxisTitle.String = yTitles(i)
    Next i
End Sub
