// Draws a square of tiles around a point from one or more Mapsforge maps, the
// way a phone app draws them: several maps in one MultiMapDataStore, one
// render theme (the built-in default or a theme file, with its style menu's
// default style or a named one), the tiles first and then the labels of all
// of them placed together, as an app's label layer places them. Writes the picture as PNG
// and prints "ink N": the pixels that differ from the same view drawn without
// any object, so the drawn objects alone are counted.
//
// Usage: java -Djava.awt.headless=true MapScene OUT_PNG THEME STYLE ZOOM LAT LON TILES POLICY WHAT MAP...
//   THEME   "default" or the path of a theme file
//   STYLE   "-" for the menu's default style, or a style id of the theme's menu
//   TILES   tiles across (and down), the point's tile in the middle
//   POLICY  "first" or "all" (MultiMapDataStore's RETURN_FIRST / RETURN_ALL)
//   WHAT    "all", "ways" or "pois": the objects drawn
//   MAP...  the maps, in the order they are added

import java.awt.image.BufferedImage;
import java.io.File;
import java.util.ArrayList;
import java.util.HashSet;
import java.util.List;
import java.util.Set;

import javax.imageio.ImageIO;

import org.mapsforge.core.graphics.Bitmap;
import org.mapsforge.core.graphics.Canvas;
import org.mapsforge.core.graphics.Filter;
import org.mapsforge.core.graphics.GraphicFactory;
import org.mapsforge.core.graphics.Matrix;
import org.mapsforge.core.graphics.TileBitmap;
import org.mapsforge.core.model.BoundingBox;
import org.mapsforge.core.mapelements.MapElementContainer;
import org.mapsforge.core.model.LatLong;
import org.mapsforge.core.model.Point;
import org.mapsforge.core.model.Tile;
import org.mapsforge.core.util.MercatorProjection;
import org.mapsforge.map.awt.graphics.AwtGraphicFactory;
import org.mapsforge.map.datastore.MapDataStore;
import org.mapsforge.map.datastore.MapReadResult;
import org.mapsforge.map.datastore.MultiMapDataStore;
import org.mapsforge.map.layer.cache.InMemoryTileCache;
import org.mapsforge.map.layer.labels.TileBasedLabelStore;
import org.mapsforge.map.layer.renderer.DatabaseRenderer;
import org.mapsforge.map.layer.renderer.RendererJob;
import org.mapsforge.map.model.DisplayModel;
import org.mapsforge.map.reader.MapFile;
import org.mapsforge.map.rendertheme.ExternalRenderTheme;
import org.mapsforge.map.rendertheme.InternalRenderTheme;
import org.mapsforge.map.rendertheme.XmlRenderTheme;
import org.mapsforge.map.rendertheme.XmlRenderThemeMenuCallback;
import org.mapsforge.map.rendertheme.XmlRenderThemeStyleLayer;
import org.mapsforge.map.rendertheme.XmlRenderThemeStyleMenu;
import org.mapsforge.map.rendertheme.rule.RenderThemeFuture;
import org.mapsforge.map.util.LayerUtil;

public class MapScene {
    // A store that hands on another's answers with only some of the objects.
    static class Filtered extends MapDataStore {
        final MapDataStore inner;
        final String what;

        Filtered(MapDataStore inner, String what) {
            this.inner = inner;
            this.what = what;
        }

        MapReadResult keep(MapReadResult r) {
            if (r == null)
                return null;
            MapReadResult out = new MapReadResult();
            out.isWater = r.isWater;
            if (what.equals("all") || what.equals("ways"))
                out.ways.addAll(r.ways);
            if (what.equals("all") || what.equals("pois"))
                out.pointOfInterests.addAll(r.pointOfInterests);
            return out;
        }

        public BoundingBox boundingBox() { return inner.boundingBox(); }
        public void close() { inner.close(); }
        public long getDataTimestamp(Tile t) { return inner.getDataTimestamp(t); }
        public MapReadResult readMapData(Tile t) { return keep(inner.readMapData(t)); }
        public MapReadResult readMapData(Tile a, Tile b) { return keep(inner.readMapData(a, b)); }
        public MapReadResult readLabels(Tile t) { return keep(inner.readLabels(t)); }
        public MapReadResult readLabels(Tile a, Tile b) { return keep(inner.readLabels(a, b)); }
        public MapReadResult readPoiData(Tile t) { return keep(inner.readPoiData(t)); }
        public MapReadResult readPoiData(Tile a, Tile b) { return keep(inner.readPoiData(a, b)); }
        public LatLong startPosition() { return inner.startPosition(); }
        public Byte startZoomLevel() { return inner.startZoomLevel(); }
        public boolean supportsTile(Tile t) { return inner.supportsTile(t); }
    }

    static XmlRenderTheme theme(String path, final String style) throws Exception {
        if (path.equals("default"))
            return InternalRenderTheme.DEFAULT;
        return new ExternalRenderTheme(new File(path), new XmlRenderThemeMenuCallback() {
            public Set<String> getCategories(XmlRenderThemeStyleMenu menu) {
                String id = style.equals("-") ? menu.getDefaultValue() : style;
                XmlRenderThemeStyleLayer layer = menu.getLayer(id);
                if (layer == null)
                    throw new IllegalArgumentException("no style " + id);
                Set<String> categories = new HashSet<>(layer.getCategories());
                for (XmlRenderThemeStyleLayer overlay : layer.getOverlays())
                    if (overlay.isEnabled())
                        categories.addAll(overlay.getCategories());
                return categories;
            }
        });
    }

    // The tiles without labels, then the labels of all of them placed
    // together over the picture, as an app's label layer places them.
    static BufferedImage draw(String[] args, String what, RenderThemeFuture theme, DisplayModel model) {
        byte zoom = Byte.parseByte(args[3]);
        double lat = Double.parseDouble(args[4]), lon = Double.parseDouble(args[5]);
        int tiles = Integer.parseInt(args[6]);
        MultiMapDataStore store = new MultiMapDataStore(args[7].equals("first")
                ? MultiMapDataStore.DataPolicy.RETURN_FIRST : MultiMapDataStore.DataPolicy.RETURN_ALL);
        for (int i = 9; i < args.length; ++i)
            store.addMapDataStore(new Filtered(new MapFile(new File(args[i])), what), i == 9, i == 9);
        GraphicFactory graphics = AwtGraphicFactory.INSTANCE;
        TileBasedLabelStore labels = new TileBasedLabelStore(1000);
        DatabaseRenderer renderer = new DatabaseRenderer(store, graphics, new InMemoryTileCache(256),
                labels, false, true, null);
        int cx = MercatorProjection.longitudeToTileX(lon, zoom);
        int cy = MercatorProjection.latitudeToTileY(lat, zoom);
        int size = model.getTileSize();
        int x0 = cx - tiles / 2, y0 = cy - tiles / 2;
        Bitmap picture = graphics.createBitmap(tiles * size, tiles * size);
        Canvas canvas = graphics.createCanvas();
        canvas.setBitmap(picture);
        for (int i = 0; i < tiles; ++i) {
            for (int j = 0; j < tiles; ++j) {
                Tile tile = new Tile(x0 + i, y0 + j, zoom, size);
                TileBitmap bitmap = renderer.executeJob(
                        new RendererJob(tile, store, theme, model, 1.0f, false, false));
                canvas.drawBitmap(bitmap, i * size, j * size);
            }
        }
        List<MapElementContainer> items = labels.getVisibleItems(new Tile(x0, y0, zoom, size),
                new Tile(x0 + tiles - 1, y0 + tiles - 1, zoom, size));
        Point origin = new Point((double) x0 * size, (double) y0 * size);
        Matrix matrix = graphics.createMatrix();
        for (MapElementContainer item : LayerUtil.collisionFreeOrdered(items))
            item.draw(canvas, origin, matrix, Filter.NONE);
        store.close();
        return AwtGraphicFactory.getBitmap(picture);
    }

    public static void main(String[] args) throws Exception {
        DisplayModel model = new DisplayModel();
        RenderThemeFuture theme = new RenderThemeFuture(AwtGraphicFactory.INSTANCE, theme(args[1], args[2]), model);
        theme.run();
        BufferedImage drawn = draw(args, args[8], theme, model);
        BufferedImage empty = draw(args, "none", theme, model);
        long ink = 0;
        for (int x = 0; x < drawn.getWidth(); ++x)
            for (int y = 0; y < drawn.getHeight(); ++y)
                if (drawn.getRGB(x, y) != empty.getRGB(x, y))
                    ++ink;
        ImageIO.write(drawn, "png", new File(args[0]));
        System.out.println("ink " + ink);
    }
}
