@echo off
rem A practice run of velmora-agent by hand, on a DEMO account. The settings below are safe demo values:
rem a stake of 1, a target profit of 2, at most 20 of the balance at stake, one-minute trades.
rem
rem First start Chrome for the agent with a profile folder of its own, as README.txt says:
rem   "C:\Program Files\Google\Chrome\Application\chrome.exe" --remote-debugging-port=9898 --user-data-dir="%LOCALAPPDATA%\Velmora\ChromeProfile"
rem (or Edge with --remote-debugging-port=9222), log in to the broker's demo account and leave its trading
rem page open. Then start this file. Its working folder is %USERPROFILE%\velmora-practice; the journal,
rem the report and session_summary.txt stay there.
setlocal
set "PROGRAMS=%~dp0"
set "WORK=%USERPROFILE%\velmora-practice"
if not exist "%WORK%" mkdir "%WORK%"
if not exist "%WORK%\default_values.txt" (
  echo BOT_NAME: practice
  echo TRADE_STATUS: resume
) > "%WORK%\default_values.txt"

rem The settings (README.txt explains each one). The script's own variables are set in quotes.
set TRADE_AMOUNT=1
set PROFIT_PERCENT=0.92
set TRADE_TYPE=call
set TRADE_STYLE=Slide
set STACK_METHOD=Nuvra
set TRADE_CAPITAL=20
set TARGET_PROFIT=2
set TIME_PERIOD=M1
set BOT_TYPE=demo
set RESUME_SESSION=0

cd /d "%WORK%"
"%PROGRAMS%velmora-agent.exe"
set "STATUS=%ERRORLEVEL%"
echo.
echo velmora-agent ended with exit status %STATUS% (0 orderly end, 1 failure, 2 a setting that cannot be used).
if exist session_summary.txt type session_summary.txt
if exist trade_journal_report.html echo The report of the session: %WORK%\trade_journal_report.html
pause
endlocal & exit /b %STATUS%
