{ Builds the eleven index files of an address table with Free Pascal's TDbf,
  so that the benchmarks can work on index files exactly as that engine
  writes them (its page layout and its order of equal keys). The keys are the
  plain fields: TDbf 3.2.2 fails with an access violation on UPPER() of a
  blank field, and most of these fields are blank.

  Usage: tdbf_index <folder>   indexes <folder>/Kontaktei.dbf in place }
program tdbf_index;
{$mode objfpc}{$H+}
uses SysUtils, db, dbf;

const
  Files: array[0..10] of string = ('Name.ndx', 'E_mail.ndx', 'Fax.ndx', 'Handy.ndx', 'Land.ndx',
                                   'Ort.ndx', 'Strasse.ndx', 'Tel.ndx', 'Teldienst.ndx',
                                   'Vorname.ndx', 'Zusatz.ndx');
  Fields: array[0..10] of string = ('NAME', 'E_MAIL', 'FAX', 'HANDY', 'LAND', 'ORT', 'STRASSE',
                                    'TEL', 'TELDIENST', 'VORNAME', 'ZUSATZ');
var
  D: TDbf;
  i: Integer;
begin
  D := TDbf.Create(nil);
  try
    D.FilePath := IncludeTrailingPathDelimiter(ParamStr(1));
    D.TableName := 'Kontaktei.dbf';
    D.TableLevel := 3;
    D.Exclusive := True;
    D.Open;
    for i := 0 to 10 do
    begin
      DeleteFile(D.FilePath + Files[i]);
      D.AddIndex(Files[i], Fields[i], []);
    end;
    D.Close;
  finally
    D.Free;
  end;
end.
